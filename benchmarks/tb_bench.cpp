// Tablebase speed: the first probe of a table (mapping and parsing), then WDL
// probes per second on random positions of a 5-piece table already mapped.
// Usage: tb-bench [syzygy directory, default ../shared/data/syzygy]
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "board/notation.h"
#include "evaluation/eval_caches.h"
#include "shell/startup.h"
#include "tablebases/probe.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}
}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : TRELWICK_SHARED_DIR "/data/syzygy";
  start_up();
  Tablebases::Registry tables;
  (void)tables.load(dir);

  EvalCaches caches;
  EvalOwner owner;
  caches.attach(owner);

  // Random legal KRPvKR positions, White to move.
  std::mt19937 rng(5);
  std::vector<std::string> fens;
  while (fens.size() < 2000) {
    // The order is white king, rook, pawn, then black king, rook, as in the pieces array below.
    int squares[5];
    for (int& s : squares) s = static_cast<int>(rng() % 64);
    bool distinct = true;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < i; ++j) distinct &= squares[i] != squares[j];
    // Index 2 is the pawn, which cannot stand on the first or last rank, so only 8 to 55 pass.
    if (!distinct || squares[2] < 8 || squares[2] >= 56) continue;
    char board[64];
    for (char& c : board) c = 0;
    const char pieces[5] = {'K', 'R', 'P', 'k', 'r'};
    for (int i = 0; i < 5; ++i) board[squares[i]] = pieces[i];
    const std::string fen = placement_text(board) + " w - - 0 1";
    BoardStateList states;
    Board b;
    b.set_from_fen(fen, false, states.root(), states.before_root(), &owner);
    // Keeps the position only if no problem is reported, so the loop draws until 2000 have passed.
    if (!position_problem(b)) fens.push_back(fen);
  }

  // Each list is on the heap so that it stays at its address while the vector grows, since its
  // board is set up on its root state. Parsing the FENs is done before any timing.
  std::vector<std::unique_ptr<BoardStateList>> lists;
  std::vector<Board> boards(fens.size());
  for (std::size_t i = 0; i < fens.size(); ++i) {
    lists.push_back(std::make_unique<BoardStateList>());
    boards[i].set_from_fen(fens[i], false, lists[i]->root(), lists[i]->before_root(), &owner);
  }

  TbProbeStatus status;
  auto start = Clock::now();
  Tablebases::probe_wdl(tables, boards[0], status);
  std::printf("first probe (mapping and parsing the tables it reaches): %.2f ms\n",
              ms_since(start));

  long long probes = 0;
  start = Clock::now();
  // The time is checked once per pass over the boards, so the clock is read once for every 2000
  // probes.
  while (ms_since(start) < 2000)
    for (Board& b : boards) {
      Tablebases::probe_wdl(tables, b, status);
      ++probes;
    }
  // Probes per millisecond equal thousands per second: 3,000,000 probes in 2,000 ms print as 1500
  // k/s.
  std::printf("WDL probes on random KRPvKR positions: %.0f k/s\n", probes / ms_since(start));
  return 0;
}
