// Perft speed on one thread and the engine's start-up time to "readyok".
// Usage: perft-bench [runs]   (best of `runs`, default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "base/clock.h"
#include "board/board.h"
#include "board/perft.h"
#include "shell/startup.h"

namespace {

struct Position {
  const char* name;
  const char* fen;
  int depth;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  start_up();

  const Position positions[] = {
      {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6},
      {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5},
  };
  // The console's own buffer is kept here so that each run can put it back after the redirect.
  std::streambuf* console = std::cout.rdbuf();
  std::ostringstream sink;
  for (const Position& p : positions) {
    double best = 1e9;
    std::uint64_t nodes = 0;
    for (int run = 0; run < runs; ++run) {
      BoardStateList states;
      BoardOwner owner;
      Board board;
      board.set_from_fen(p.fen, false, states.root(), states.before_root(), &owner);
      std::cout.rdbuf(sink.rdbuf());  // the per-move lines are not the point here
      // The clock starts after the board is set up and the output redirected, so neither counts.
      const auto start = std::chrono::steady_clock::now();
      nodes = perft_count(board, p.depth);
      best = std::min(best, seconds_since(start));
      std::cout.rdbuf(console);
      // Empties the captured text, which would otherwise pile up from run to run.
      sink.str("");
    }
    // The count comes from the last run and the time from the fastest, which go together because
    // the same position and depth give the same count: 120,000,000 leaves in 0.5 s print as 240.0
    // Mleaves/s.
    std::printf("perft %d %-15s %12llu leaves  %.3f s  %.1f Mleaves/s\n", p.depth, p.name,
                static_cast<unsigned long long>(nodes), best, nodes / best / 1e6);
  }

  // Start-up: from launching the program to reading its "readyok".
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    // The shell and its echo start inside the timed stretch too, so the figure includes them.
    FILE* engine = popen("echo isready | '" TRELWICK_ENGINE_PATH "'", "r");
    if (!engine) return 1;
    char line[512];
    while (std::fgets(line, sizeof line, engine))
      if (std::string(line).rfind("readyok", 0) == 0) break;
    // Taken before pclose, which waits for the command to exit, so shutting down is not counted.
    best = std::min(best, seconds_since(start));
    pclose(engine);
  }
  std::printf("start-up to readyok %.1f ms\n", best * 1000);
  return 0;
}
