#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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

EngineRun run_command(const std::string& command_line, const std::string& input) {
  const std::string in_path = ::testing::TempDir() + "/trelwick_in_" + std::to_string(getpid());
  std::ofstream(in_path) << input;
  const std::string command = command_line + " < '" + in_path + "' 2>&1";
  EngineRun r{"", -1};
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::remove(in_path);
  return r;
}

EngineRun run_engine(const std::string& args, const std::string& input) {
  return run_command(std::string("'") + TRELWICK_ENGINE_PATH + "' " + args, input);
}
