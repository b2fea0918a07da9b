/*
 * Writes, reads and compares a line-based text file of settings and run records. create_manifest
 * puts down the heading and one "key value" line per setting, append_run adds "run" lines after
 * them, and read_manifest sorts both kinds back into a DataManifest. manifest_differences then
 * compares two sets of settings. Chunk lists are written by chunk_ranges_text in the form that
 * parse_range accepts.
 */
#include "tools/lib/data_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace Training {

namespace {

// Each line must begin with '#', which is how read_manifest knows to skip it.
constexpr const char* Heading =
    "# trelwick-datagen manifest: the settings every chunk of this seed was played with,\n"
    "# then one line per run (the generator's commit and the chunks it played).\n";

bool parse_range(const std::string& text, std::pair<std::uint64_t, std::uint64_t>& range) {
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == text.size()) return false;
  const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
  // At most 18 digits keeps the value below the 64-bit limit, so stoull cannot throw. The split is
  // at the first dash, so "1-2-3" leaves "2-3" as the second number and is refused here.
  for (const std::string& n : {a, b})
    if (n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos) return false;
  range = {std::stoull(a), std::stoull(b)};
  return range.first <= range.second;
}

// The chunk ranges after the word "chunks" of a run line; false if malformed.
bool run_ranges(const std::string& run, std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) {
  // A run without the word "chunks" is valid and adds no ranges; "chunks" as the last word is
  // malformed.
  std::istringstream words(run);
  for (std::string word; words >> word;) {
    if (word != "chunks") continue;
    std::string list;
    if (!(words >> list)) return false;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
      std::pair<std::uint64_t, std::uint64_t> range;
      if (!parse_range(item, range)) return false;
      out.push_back(range);
    }
  }
  return true;
}

}  // namespace

const std::string* DataManifest::setting(const std::string& key) const {
  for (const auto& [k, v] : settings)
    if (k == key) return &v;
  return nullptr;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> DataManifest::chunk_ranges() const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  // The result can be ignored for a manifest from read_manifest, which has already refused
  // malformed runs.
  for (const std::string& run : runs) run_ranges(run, ranges);
  return ranges;
}

std::string manifest_path(const std::string& directory, std::uint64_t seed) {
  return directory + "/s" + std::to_string(seed) + ".manifest";
}

std::string file_content_hash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  char buffer[1 << 16];
  // The last read usually fails for want of a full buffer, yet gcount still tells what arrived:
  // 70000 bytes are hashed as 65536 and then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and flip the upper bits of the hash.
    for (std::streamsize i = 0; i < in.gcount(); ++i)
      hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 0x100000001B3ULL;
    if (!in) break;
  }
  char text[32];
  std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool read_manifest(const std::string& path, DataManifest& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  out = {};
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    // Without a space the whole line is the key and the value is empty. A line that begins with a
    // space has an empty key and is refused below.
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    if (key == "run") {
      // The ranges are parsed here only as a check; the run is kept as text and parsed again by
      // chunk_ranges.
      if (!run_ranges(value, ranges)) {
        error = path + ":" + std::to_string(number) + ": bad chunk range";
        return false;
      }
      out.runs.push_back(value);
    } else if (key.empty() || out.setting(key)) {
      error = path + ":" + std::to_string(number) + ": " +
              (key.empty() ? "line without a key" : "second value for " + key);
      return false;
    } else {
      out.settings.emplace_back(key, value);
    }
  }
  return true;
}

std::vector<std::string> manifest_differences(const DataManifest& recorded,
                                              const DataManifest& wanted) {
  std::vector<std::string> differences;
  for (const auto& [key, value] : recorded.settings) {
    if (recorded.setting(key + "-content")) continue;  // a path: its content decides
    const std::string* now = wanted.setting(key);
    if (!now || *now != value)
      differences.push_back(key + ": recorded " + value + ", this run " +
                            (now ? *now : std::string("(none)")));
  }
  // Changed and missing keys were reported above, so this loop adds only those the record lacks,
  // and no key is listed twice.
  for (const auto& [key, value] : wanted.settings)
    if (!recorded.setting(key)) differences.push_back(key + ": not recorded, this run " + value);
  return differences;
}

bool create_manifest(const std::string& path, const DataManifest& settings, std::string& error) {
  std::string text = Heading;
  for (const auto& [key, value] : settings.settings) text += key + " " + value + "\n";
  // Written whole under a temporary name, then linked into place: a second
  // process either finds no manifest or a complete one.
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    if (!out.flush()) {
      error = "cannot write " + temporary;
      return false;
    }
  }
  // link fails if the path exists, where a rename would replace the other process's manifest.
  const bool linked = link(temporary.c_str(), path.c_str()) == 0;
  // Saved at once, because unlink may change errno.
  const int link_error = errno;
  unlink(temporary.c_str());
  // An existing manifest also counts as success, so true does not mean that these settings are the
  // ones on disk; reading it back and comparing tells.
  if (linked || link_error == EEXIST) return true;
  error = "cannot create " + path + ": " + std::strerror(link_error);
  return false;
}

bool append_run(const std::string& path, const std::string& run, std::string& error) {
  const std::string line = "run " + run + "\n";
  // Without O_CREAT a missing manifest is an error, so no file can arise that has runs but no
  // settings.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  bool written =
      fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  // close can report a write error that came late, so its result counts too.
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) error = "cannot append to " + path;
  return written;
}

std::string chunk_ranges_text(const std::vector<std::uint64_t>& sorted_chunks) {
  std::string text;
  for (std::size_t i = 0; i < sorted_chunks.size();) {
    // i and j are the first and last index of a consecutive stretch: 1, 2, 3, 7 gives "1-3,7-7".
    // An empty list gives an empty text.
    std::size_t j = i;
    while (j + 1 < sorted_chunks.size() && sorted_chunks[j + 1] == sorted_chunks[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(sorted_chunks[i]) + "-" + std::to_string(sorted_chunks[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace Training
