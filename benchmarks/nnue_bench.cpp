// Network evaluations per second on one thread with the built-in network:
// incremental (evaluating after every move of a game, as the search does) and
// with the accumulators rebuilt from scratch every time, for every kernel path
// this processor runs, measured in turns so that each ratio to the scalar
// reference comes from the same stretch of time, per second of the thread's
// processor time.
// Usage: nnue-bench [seconds per measurement, default 2] [rounds, default 1]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "board/movegen.h"
#include "evaluation/eval_owner.h"
#include "evaluation/network/inference.h"
#include "evaluation/network/kernels.h"
#include "evaluation/network/network.h"
#include "shell/startup.h"

namespace {
// The thread's own processor time: on a shared machine it leaves out the time
// the thread waited for a processor, which wall time does not.
double cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  start_up();
  const std::unique_ptr<Eval::NNUE::Network> net =
      Eval::NNUE::load_network(Eval::NNUE::DefaultNetworkName, "");
  if (!net) return 1;

  // Seeded random games of 60 plies.
  std::mt19937 rng(11);
  std::vector<std::vector<Move>> games;
  EvalOwner owner;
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
    const double start = cpu_seconds();
    double elapsed = 0;
    while (elapsed < seconds) {
      for (const auto& game : games) {
        BoardStateList states;
        Board b;
        b.set_from_fen(StartFen, false, states.root(), states.before_root(), &owner);
        sink = sink + Eval::NNUE::network_value(*net, b, owner);
        for (Move m : game) {
          BoardState& st = *states.push();
          b.play_move(m, st);
          if (rebuild) owner.accumulators.forget();
          sink = sink + Eval::NNUE::network_value(*net, b, owner);
        }
        evaluations += game.size();
      }
      elapsed = cpu_seconds() - start;
    }
    return evaluations / elapsed;
  };
  using namespace Eval::NNUE;
  const std::vector<KernelPath> paths = supported_kernel_paths();
  const KernelPath chosen = active_kernel_path();
  // [path][incremental, rebuilt], the best of the rounds
  std::vector<std::array<double, 2>> speed(paths.size(), {0, 0});
  for (int round = 0; round < rounds; ++round)
    for (int mode = 0; mode < 2; ++mode)
      for (std::size_t i = 0; i < paths.size(); ++i) {
        use_kernels(paths[i]);
        speed[i][mode] = std::max(speed[i][mode], measure(mode == 1));
      }
  use_kernels(chosen);
  std::printf("network evaluations, %zu games of 60 plies (M/s of processor time, best of %d)\n",
              games.size(), rounds);
  std::printf("  %-12s %12s %8s %12s %8s\n", "kernels", "incremental", "/scalar", "rebuilt",
              "/scalar");
  for (std::size_t i = 0; i < paths.size(); ++i)
    std::printf("  %-12s %12.2f %8.2f %12.2f %8.2f%s\n", kernel_path_name(paths[i]),
                speed[i][0] / 1e6, speed[i][0] / speed[0][0], speed[i][1] / 1e6,
                speed[i][1] / speed[0][1], paths[i] == chosen ? "  (chosen)" : "");
  return 0;
}
