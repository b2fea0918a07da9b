// Engines as objects: two in one process answer as two processes would.
#include "shell/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "evaluation/network/network.h"
#include "shell/command_loop.h"
#include "test_support.h"

namespace {

// What a conversation shows that does not depend on the clock: the time and
// speed fields go, and so do the lines a search writes only after a while.
std::string without_timing(const std::string& text) {
  static const std::regex timing(" (time|nps|hashfull) [0-9]+");
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" currmove ") != std::string::npos) continue;
    kept += std::regex_replace(line, timing, "") + "\n";
  }
  return kept;
}

// The lines of a search with several workers that do not depend on their
// timing: the messages, the last score and the move.
std::string settled_part(const std::string& text) {
  std::istringstream in(text);
  std::string kept, last_score;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("info string", 0) == 0 || line.rfind("bestmove", 0) == 0) kept += line + "\n";
    const std::size_t score = line.find(" score ");
    if (score != std::string::npos)
      last_score = line.substr(score, line.find(' ', line.find(' ', score + 7) + 1) - score);
  }
  return last_score + "\n" + kept;
}

struct Script {
  std::vector<std::string> lines;
  std::string (*comparable)(const std::string&);
};

// Runs the script in an engine of its own in this process; its replies.
std::string run_in_process(const Script& script, std::mutex& start_together) {
  std::string out;
  Engine engine([&](std::string_view text) { out += std::string(text) + "\n"; });
  EXPECT_TRUE(engine.start());
  CommandLoop loop(engine);
  { std::lock_guard<std::mutex> wait_for_the_other(start_together); }
  for (const std::string& line : script.lines) loop.execute(line);
  loop.wait_until_idle();
  return out;
}

// The same script in a process of its own; its standard output without the
// identity line.
std::string run_as_process(const Script& script) {
  std::vector<std::string> lines = script.lines;
  lines.push_back("await bestmove");
  const Session s = converse(lines);
  EXPECT_EQ(s.status, 0) << s.out;
  return s.out.substr(s.out.find('\n') + 1);
}

TEST(Engine, TwoInOneProcessAnswerAsTwoProcesses) {
  // Engine B evaluates with a network of another name, read from a file.
  const std::string dir = ::testing::TempDir() + "/trelwick_engines_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string copy = dir + "/copy.nnue";
  std::filesystem::copy_file(
      std::string(TRELWICK_SOURCE_DIR) + "/networks/" + Eval::NNUE::DefaultNetworkName, copy);

  // A: one worker, a small table, the default network and the test tables,
  // in an endgame the tables know: all of its output is fixed.
  const Script a{
      {"setoption name Hash value 8", "setoption name SyzygyPath value " + small_syzygy_dir(),
       "position fen 8/8/8/4k3/8/8/3QK3/8 w - - 0 1", "go depth 7"},
      without_timing};
  // B: two workers, a larger table, the copied network and no tables, in a
  // position with one mate: its messages, score and move are fixed.
  const Script b{{"setoption name Threads value 2", "setoption name Hash value 32",
                  "setoption name EvalFile value " + copy,
                  "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6"},
                 settled_part};

  std::mutex start_together;
  std::string a_out, b_out;
  {
    std::unique_lock<std::mutex> hold(start_together);
    std::thread first([&] { a_out = run_in_process(a, start_together); });
    std::thread second([&] { b_out = run_in_process(b, start_together); });
    hold.unlock();
    first.join();
    second.join();
  }

  const std::string a_alone = run_as_process(a), b_alone = run_as_process(b);
  EXPECT_EQ(without_timing(a_out), without_timing(a_alone));
  EXPECT_EQ(settled_part(b_out), settled_part(b_alone));
  // Each engine used what it was given, not what the other was.
  EXPECT_NE(a_out.find("info string Found "), std::string::npos) << a_out;
  EXPECT_NE(a_out.find("NNUE evaluation using " + std::string(Eval::NNUE::DefaultNetworkName)),
            std::string::npos)
      << a_out;
  EXPECT_EQ(b_out.find("info string Found "), std::string::npos) << b_out;
  EXPECT_NE(b_out.find("NNUE evaluation using " + copy), std::string::npos) << b_out;
  EXPECT_NE(b_out.find("score mate 1"), std::string::npos) << b_out;
  EXPECT_NE(b_out.find("bestmove d1d8"), std::string::npos) << b_out;
  std::filesystem::remove_all(dir);
}

// "Threads" changing between searches rebuilds the pool each time, the main
// worker included: each new pool starts as a pool that never pondered, and
// every search keeps to its time. The first round rebuilds after a ponder
// search that "stop" ended, whose main worker was still pondering; some come
// while a search runs.
TEST(Engine, PoolRebuiltBetweenSearchesKeepsToTheClock) {
  std::mutex lock;
  std::condition_variable answered;
  int bestmoves = 0;
  Engine engine([&](std::string_view text) {
    std::lock_guard<std::mutex> guard(lock);
    if (text.rfind("bestmove", 0) == 0) ++bestmoves;
    answered.notify_all();
  });
  ASSERT_TRUE(engine.start());
  CommandLoop loop(engine);
  loop.execute("position startpos moves e2e4");
  loop.execute("go ponder movetime 50");
  loop.execute("stop");
  loop.wait_until_idle();
  for (int round = 0; round < 12; ++round) {
    const int threads = round % 2 ? 1 : 2;
    // Every third rebuild comes while a search runs, which it stops first.
    if (round % 3 == 2) loop.execute("go infinite");
    loop.execute("setoption name Threads value " + std::to_string(threads));
    ASSERT_EQ(engine.pool().size(), static_cast<std::size_t>(threads));
    EXPECT_FALSE(engine.pool().main()->pondering) << "round " << round;
    loop.execute("position startpos moves e2e4");
    const int before = [&] {
      std::lock_guard<std::mutex> guard(lock);
      return bestmoves;
    }();
    loop.execute("go movetime 40");
    std::unique_lock<std::mutex> guard(lock);
    // Far beyond 40 ms even under a sanitizer, far below a search that
    // ignores its time (it runs until "stop").
    EXPECT_TRUE(
        answered.wait_for(guard, std::chrono::seconds(10), [&] { return bestmoves == before + 1; }))
        << "round " << round << " (Threads " << threads << ") gave no bestmove";
    guard.unlock();
    loop.execute("stop");
    loop.wait_until_idle();
  }
}

}  // namespace
