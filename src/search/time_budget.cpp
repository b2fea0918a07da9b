#include "search/time_budget.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"

void TimeBudget::init(const GoLimits& limits, const SearchSettings& settings, Color us, int ply,
                      std::int64_t& available_nodes) {
  const std::int64_t overhead = settings.move_overhead;
  const std::int64_t slow = settings.slow_mover;
  const std::int64_t npms = settings.nodestime;

  // The side to move's clock and increment, in nodes with "nodestime".
  std::int64_t own = limits.time_left[us], increment = limits.increment[us];
  nodes_per_ms = increment_nodes = 0;
  if (npms) {
    // The budget carried across moves stays within what one clock could hold.
    const std::int64_t cap = npms * GoRange::MaxTime;
    available_nodes = std::clamp(available_nodes, -cap, cap);
    if (!available_nodes) available_nodes = npms * own;
    own = available_nodes;
    increment *= npms;
    nodes_per_ms = npms;
    increment_nodes = increment;
  }
  uses_clock = own || limits.time_left[opposite(us)];
  start_time = limits.start_time;

  // A reserve of ten move overheads is never planned for. On a loaded machine
  // a move can take a hundred milliseconds more than its search: without the
  // reserve the clock of a fast game settles near zero, and such a stall
  // loses on time. Below the reserve every move is played after one iteration,
  // which lets the increments build the clock up again.
  const std::int64_t clock = own - std::min(own, 10 * overhead);

  const std::int64_t mtg = limits.moves_to_go && limits.moves_to_go <= 50 ? limits.moves_to_go : 50;
  std::int64_t time_left =
      std::max<std::int64_t>(1, clock + increment * (mtg - 1) - overhead * (2 + mtg));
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
  if (settings.ponder) optimum_ms += optimum_ms / 4;
}

std::int64_t TimeBudget::elapsed(std::uint64_t nodes_searched) const {
  return nodes_per_ms ? static_cast<std::int64_t>(nodes_searched) : now_ms() - start_time;
}

bool TimeBudget::must_stop(const GoLimits& limits, std::uint64_t nodes_searched,
                           bool stop_after_ponderhit) const {
  const std::int64_t e = elapsed(nodes_searched);
  return (uses_clock && (e > maximum_ms - 10 || stop_after_ponderhit)) ||
         (limits.move_time && e >= limits.move_time) ||
         (limits.node_limit && nodes_searched >= static_cast<std::uint64_t>(limits.node_limit));
}
