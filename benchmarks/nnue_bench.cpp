// Network evaluations per second on one thread with the built-in network:
// incremental (evaluating after every move of a game, as the search does) and
// with the accumulators rebuilt from scratch every time.
// Usage: nnue-bench [seconds per measurement, default 2]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "board/movegen.h"
#include "board/tables.h"
#include "evaluation/network/inference.h"
#include "evaluation/network/network.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  init_board_tables();
  Eval::NNUE::init(true, Eval::NNUE::DefaultNetworkName, "");
  if (!Eval::NNUE::layers) return 1;

  // Seeded random games of 60 plies.
  std::mt19937 rng(11);
  std::vector<std::vector<Move>> games;
  BoardOwner owner;
  while (games.size() < 200) {
    BoardStateList states;
    Board b;
    b.set_from_fen(StartFen, false, states.root(), states.before_root(), &owner);
    std::vector<Move> game;
    for (int ply = 0; ply < 60; ++ply) {
      LegalMoveList moves(b);
      if (!moves.size()) break;
      game.push_back(moves.begin()[rng() % moves.size()].move);
      b.play_move(game.back(), *states.push());
    }
    if (game.size() == 60) games.push_back(game);
  }

  volatile Value sink = 0;
  auto measure = [&](bool rebuild) {
    long long evaluations = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
      for (const auto& game : games) {
        BoardStateList states;
        Board b;
        b.set_from_fen(StartFen, false, states.root(), states.before_root(), &owner);
        sink = sink + Eval::NNUE::network_value(b);
        for (Move m : game) {
          BoardState& st = *states.push();
          b.play_move(m, st);
          if (rebuild) st.accumulator.status[White] = st.accumulator.status[Black] = Rebuild;
          sink = sink + Eval::NNUE::network_value(b);
        }
        evaluations += game.size();
      }
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return evaluations / elapsed;
  };
  std::printf("network evaluations, %zu games of 60 plies\n", games.size());
  std::printf("  incremental: %.2f M/s\n", measure(false) / 1e6);
  std::printf("  rebuilt:     %.2f M/s\n", measure(true) / 1e6);
  return 0;
}
