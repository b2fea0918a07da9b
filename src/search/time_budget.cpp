#include "search/time_budget.h"

#include <algorithm>
#include <cmath>

#include "board/clock.h"
#include "search/search_settings.h"
#include "search/thread.h"

TimeBudget Time;
SearchSettings search_settings;

void TimeBudget::init(GoLimits& limits, Color us, int ply) {
  const std::int64_t overhead = search_settings.move_overhead;
  const std::int64_t slow = search_settings.slow_mover;
  const std::int64_t npms = search_settings.nodestime;

  if (npms) {
    // The budget carried across moves stays within what one clock could hold.
    const std::int64_t cap = npms * GoRange::MaxTime;
    available_nodes = std::clamp(available_nodes, -cap, cap);
    if (!available_nodes) available_nodes = npms * limits.time_left[us];
    limits.time_left[us] = available_nodes;
    limits.increment[us] *= npms;
    limits.nodes_per_ms = npms;
  }
  start_time = limits.start_time;

  // A reserve of ten move overheads is never planned for. On a loaded machine
  // a move can take a hundred milliseconds more than its search: without the
  // reserve the clock of a fast game settles near zero, and such a stall
  // loses on time. Below the reserve every move is played after one iteration,
  // which lets the increments build the clock up again.
  const std::int64_t clock = limits.time_left[us] - std::min(limits.time_left[us], 10 * overhead);

  const std::int64_t mtg = limits.moves_to_go && limits.moves_to_go <= 50 ? limits.moves_to_go : 50;
  std::int64_t time_left =
      std::max<std::int64_t>(1, clock + limits.increment[us] * (mtg - 1) - overhead * (2 + mtg));
  time_left = slow * time_left / 100;

  const double t = static_cast<double>(clock);
  double opt_scale, max_scale;
  if (!limits.moves_to_go) {
    opt_scale = std::min(0.0084 + std::sqrt(ply + 3.0) * 0.0042, 0.2 * t / time_left);
    max_scale = std::min(7.0, 4.0 + ply / 12.0);
  } else {
    opt_scale = std::min((0.8 + ply / 128.0) / mtg, 0.8 * t / time_left);
    max_scale = std::min(6.3, 1.5 + 0.11 * mtg);
  }
  optimum_ms = static_cast<std::int64_t>(opt_scale * time_left);
  maximum_ms = static_cast<std::int64_t>(std::min(0.8 * t - overhead, max_scale * optimum_ms));
  if (search_settings.ponder) optimum_ms += optimum_ms / 4;
}

std::int64_t TimeBudget::elapsed() const {
  return Limits.nodes_per_ms ? static_cast<std::int64_t>(Workers.total_nodes())
                             : now_ms() - start_time;
}
