#include "search/time_budget.h"

#include <algorithm>
#include <cmath>

#include "base/clock.h"

namespace {

// The end of an iteration: the time planned for the move is the optimum
// scaled by these factors, each from one thing the iteration shows.
// A falling score: (base + per point of fall since the last search and since
// four iterations ago) / divisor, within [min, max].
constexpr int FallingBase = 318, FallingPerPoint = 6;
constexpr double FallingDivisor = 825.0, FallingMin = 0.5, FallingMax = 1.5;
// A best move that has held for this many iterations needs less time.
constexpr int StableBestMoveIterations = 9;
constexpr double StableTimeReduction = 1.92, UnstableTimeReduction = 0.95;
// The reduction, smoothed with the previous search's.
constexpr double TimeReductionCarry = 1.47, TimeReductionScale = 2.32;
// Best-move changes per worker stretch the time.
constexpr double InstabilityPerChange = 2;
// A single legal move is played at once, after this long at most.
constexpr double SingleMoveMs = 500;
// Past this part of the planned time a new iteration would not finish: the
// search repeats its depth instead of going deeper.
constexpr double SameDepthPart = 0.58;

}  // namespace

void TimeBudget::init(const GoLimits& limits, const SearchSettings& settings, Color us, int ply,
                      std::int64_t& available_nodes) {
  const std::int64_t overhead = settings.move_overhead;
  const std::int64_t slow = settings.slow_mover;
  const std::int64_t npms = settings.nodestime;

  // The side to move's clock and increment, in nodes with "nodestime".
  std::int64_t own = limits.time_left[us], increment = limits.increment[us];
  nodes_per_ms = increment_nodes = 0;
  // Only a clock turns into nodes: the limits of an untimed search are what
  // the user interface asked for, whatever budget earlier moves left.
  if (npms && limits.uses_clock()) {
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
  if (nodes_per_ms) return static_cast<std::int64_t>(nodes_searched);
  // The search's clock is read on another thread than the one that read the
  // command: where threads' clocks differ by a fraction of a millisecond, the
  // first reading can fall before the start.
  return std::max<std::int64_t>(0, now_ms() - start_time);
}

bool TimeBudget::must_stop(const GoLimits& limits, std::uint64_t nodes_searched,
                           bool stop_after_ponderhit) const {
  const std::int64_t e = elapsed(nodes_searched);
  // A fixed move time is in milliseconds, even where the clock counts nodes.
  const std::int64_t ms = nodes_per_ms ? now_ms() - start_time : e;
  return (uses_clock && (e > maximum_ms - 10 || stop_after_ponderhit)) ||
         (limits.move_time && ms >= limits.move_time) ||
         (limits.node_limit && nodes_searched >= static_cast<std::uint64_t>(limits.node_limit));
}

IterationVerdict TimeBudget::after_iteration(const IterationEnd& it,
                                             std::uint64_t nodes_searched) const {
  const double falling =
      std::clamp((FallingBase + FallingPerPoint * (it.last_search_score - it.best_value) +
                  FallingPerPoint * (it.earlier_score - it.best_value)) /
                     FallingDivisor,
                 FallingMin, FallingMax);
  const double time_reduction = it.best_move_depth + StableBestMoveIterations < it.finished_depth
                                    ? StableTimeReduction
                                    : UnstableTimeReduction;
  const double reduction =
      (TimeReductionCarry + it.last_time_reduction) / (TimeReductionScale * time_reduction);
  const double instability =
      1 + InstabilityPerChange * it.best_move_changes / static_cast<double>(it.workers);
  double total = static_cast<double>(optimum_ms) * falling * reduction * instability;
  if (it.root_moves == 1) total = std::min(total, SingleMoveMs);

  const double e = static_cast<double>(elapsed(nodes_searched));
  NextIteration next;
  if (e > total)
    next = it.pondering ? NextIteration::StopAtPonderhit : NextIteration::Stop;
  else if (it.deepening && !it.pondering && e > total * SameDepthPart)
    next = NextIteration::SameDepth;
  else
    next = NextIteration::Deeper;
  return {next, time_reduction};
}

void TimeBudget::settle(std::int64_t& available_nodes, std::uint64_t nodes_searched) const {
  if (nodes_per_ms) available_nodes += increment_nodes - static_cast<std::int64_t>(nodes_searched);
}
