/*
 * Lists the .bin files of each directory, sends each to the training or validation set by the
 * chunk number in its name, and reads record files into one vector, stopping at the first bad one.
 */
#include "tools/lib/data_files.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace Training {

DataFiles find_data_files(const std::string& directories) {
  DataFiles files;
  std::istringstream list(directories);
  for (std::string dir; std::getline(list, dir, ',');) {
    std::error_code ec;
    std::vector<fs::path> shards;
    // With ec, a directory that cannot be opened gives an empty loop instead of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".bin") shards.push_back(e.path());
    // Directory order is unspecified; sorting makes the lists repeatable.
    std::sort(shards.begin(), shards.end());
    for (const fs::path& p : shards) {
      // Shards are named s<seed>-<chunk>.bin.
      const std::string stem = p.stem().string();
      const std::size_t dash = stem.rfind('-');
      // "s7-50" gives 50 and goes to validation; a name without a dash counts as chunk 1, so
      // training.
      const unsigned long chunk =
          dash == std::string::npos ? 1 : std::strtoul(stem.c_str() + dash + 1, nullptr, 10);
      (chunk % 25 == 0 ? files.validation : files.training).push_back(p.string());
    }
  }
  return files;
}

bool load_records(const std::vector<std::string>& files, std::vector<TrainingRecord>& out,
                  std::string& bad_file) {
  for (const std::string& f : files)
    if (!read_records(f, out)) {
      bad_file = f;
      return false;
    }
  return true;
}

}  // namespace Training
