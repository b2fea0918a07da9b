// Classical evaluations per second on one thread, over middle-game positions
// from seeded random games, with the material and pawn tables warm and cold,
// from the evaluator's baseline copy (bits counted by table lookup) and, where
// the processor has the instruction, its POPCNT copy.
// Usage: eval-bench [seconds per measurement, default 2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "evaluation/classical.h"
#include "evaluation/eval_caches.h"
#include "evaluation/evaluate.h"
#include "shell/startup.h"

namespace {

struct Sample {
  BoardStateList states;
  Board board;
};

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  start_up();

  EvalCaches caches;
  EvalOwner owner;
  caches.attach(owner);

  // Middle games: 20 to 50 plies of random play, not in check, 24+ pieces.
  std::vector<std::unique_ptr<Sample>> samples;
  std::mt19937 rng(2026);
  while (samples.size() < 1000) {
    auto s = std::make_unique<Sample>();
    s->board.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
                          s->states.root(), s->states.before_root(), &owner);
    const int plies = 20 + rng() % 31;
    bool ok = true;
    for (int p = 0; p < plies && ok; ++p) {
      LegalMoveList moves(s->board);
      if (!moves.size())
        ok = false;
      else
        s->board.play_move(moves.begin()[rng() % moves.size()].move, *s->states.push());
    }
    if (ok && !s->board.in_check() && count_bits(s->board.occupancy()) >= 24)
      samples.push_back(std::move(s));
  }

  auto measure = [&](bool cold) {
    long long evaluations = 0;
    volatile Value sink = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
      for (auto& s : samples) {
        if (cold) {  // forget this position's cache entries first
          probe_material(s->board, owner)->key = 0;
          probe_pawns(s->board, owner)->key = 0;
        }
        sink = sink + Eval::classical_value(s->board, owner);
      }
      evaluations += samples.size();
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return evaluations / elapsed;
  };

  std::printf("classical evaluations, %zu middle-game positions (M/s)\n", samples.size());
  std::printf("  bit count       warm tables  cold tables\n");
#if defined(__x86_64__)
  const bool chosen = Eval::hardware_popcount;
  double table_warm = 0;
  for (const bool hardware : {false, true}) {
    if (!Eval::use_hardware_popcount(hardware)) continue;
    const double warm = measure(false) / 1e6;
    const double cold = measure(true) / 1e6;
    if (!hardware) table_warm = warm;
    std::printf("  %-14s %12.2f %12.2f", hardware ? "POPCNT" : "table", warm, cold);
    if (hardware) std::printf("  (warm %.2f x table)", warm / table_warm);
    std::printf("%s\n", hardware == chosen ? "  (chosen)" : "");
  }
  Eval::use_hardware_popcount(chosen);
#else
  std::printf("  %-14s %12.2f %12.2f  (chosen)\n", "processor", measure(false) / 1e6,
              measure(true) / 1e6);
#endif
  return 0;
}
