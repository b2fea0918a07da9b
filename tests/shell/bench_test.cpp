// The benchmark's command list and its file source.
#include "shell/bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace {

// Checks the lines that bench_commands builds from a parameter string and a current position,
// without running them. The tests compare exact places where order matters and use count_prefix
// where only the number of lines does. The words give hash size, threads, limit, position source,
// limit type and evaluation, and an empty string selects the defaults.
int count_prefix(const std::vector<std::string>& list, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      list.begin(), list.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(Bench, DefaultList) {
  const auto list = bench_commands("", StartFen);
  EXPECT_EQ(list.size(), 148u);
  EXPECT_EQ(list[0], "setoption name Threads value 1");
  EXPECT_EQ(list[1], "setoption name Hash value 16");
  EXPECT_EQ(list[2], "ucinewgame");
  EXPECT_EQ(count_prefix(list, "go depth 13"), 47);
  // Mixed: classical first, then the network, alternating.
  EXPECT_EQ(list[4], "setoption name Use NNUE value false");
  EXPECT_EQ(list[5], "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  // Two places after the position line at 5: a switch, a position and a go line make a group of
  // three.
  EXPECT_EQ(list[7], "setoption name Use NNUE value true");
  EXPECT_EQ(list.back(), "setoption name Use NNUE value true");
}

TEST(Bench, ParametersAndSources) {
  const auto current = bench_commands("16 1 5 current eval", KiwipeteFen);
  EXPECT_EQ(current,
            (std::vector<std::string>{
                "setoption name Threads value 1", "setoption name Hash value 16", "ucinewgame",
                "setoption name Use NNUE value false", std::string("position fen ") + KiwipeteFen,
                "eval", "setoption name Use NNUE value true"}));
  const auto nodes = bench_commands("64 4 5000 current nodes classical", StartFen);
  EXPECT_EQ(nodes[0], "setoption name Threads value 4");
  EXPECT_EQ(nodes[1], "setoption name Hash value 64");
  EXPECT_EQ(count_prefix(nodes, "go nodes 5000"), 1);

  // A file: blank lines skipped, setoption lines passed through.
  const std::string path = ::testing::TempDir() + "/trelwick_bench_" + std::to_string(getpid());
  // The temporary stream closes at the end of this statement, so the file is complete before
  // bench_commands opens it.
  std::ofstream(path) << StartFen << "\n\nsetoption name MultiPV value 2\n" << KiwipeteFen << "\n";
  const auto file = bench_commands("16 1 3 " + path + " depth NNUE", StartFen);
  EXPECT_EQ(count_prefix(file, "go depth 3"), 2);
  EXPECT_EQ(count_prefix(file, "setoption name MultiPV value 2"), 1);
  // One before each of the two positions, plus the closing line.
  EXPECT_EQ(count_prefix(file, "setoption name Use NNUE value true"), 3);
  std::filesystem::remove(path);
}

}  // namespace
