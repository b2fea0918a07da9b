#include "test_support.h"

#include <cstdlib>
#include <filesystem>

std::string test_data_path(const std::string& relative) {
  return std::string(TRELWICK_SOURCE_DIR) + "/tests/data/" + relative;
}

std::string small_syzygy_dir() { return test_data_path("syzygy"); }

namespace {

std::string five_piece_candidate() {
  const char* named = std::getenv("TRELWICK_SYZYGY_5");
  if (named && *named) return named;
  return std::string(TRELWICK_SHARED_DIR) + "/data/syzygy";
}

}  // namespace

std::string five_piece_syzygy_dir(const std::string& file) {
  const std::string dir = five_piece_candidate();
  std::error_code error;
  return std::filesystem::is_regular_file(dir + "/" + file, error) ? dir : "";
}

std::string five_piece_missing(const std::string& file) {
  return "needs the 5-piece Syzygy file " + file + ", not found in " + five_piece_candidate() +
         " (set TRELWICK_SYZYGY_5 to the directory holding the 5-piece tables)";
}
