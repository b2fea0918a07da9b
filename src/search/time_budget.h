// Every decision the clock makes about a search: how long the current move
// may take, whether to go one ply deeper after an iteration, and the periodic
// check inside the search.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "search/go_limits.h"
#include "search/search_settings.h"

// What the main worker's last iteration tells the clock.
struct IterationEnd {
  Value best_value;
  Value last_search_score;  // the previous search's final score (ValueInfinite: none)
  Value earlier_score;      // the best value four iterations ago, or that of the last search
  int best_move_depth;      // the iteration at which the best move last changed
  int finished_depth;
  double last_time_reduction;  // the previous search's
  double best_move_changes;    // of all workers, halved at every iteration
  std::size_t workers;
  std::size_t root_moves;
  bool pondering;
  bool deepening;  // whether the search now goes one ply deeper per iteration
};

enum class NextIteration {
  Deeper,           // one ply deeper
  SameDepth,        // the same depth again: most of the time is used up
  Stop,             // the time for this move is used up
  StopAtPonderhit,  // it would be, but the opponent is still thinking
};

struct IterationVerdict {
  NextIteration next;
  double time_reduction;  // the next search starts from it (last_time_reduction)
};

struct TimeBudget {
  std::int64_t start_time = 0;  // steady clock, ms
  std::int64_t optimum_ms = 0;  // the target for this move
  std::int64_t maximum_ms = 0;  // the hard limit for this move
  // "nodestime" in a timed search: nodes stand for milliseconds, this many
  // per millisecond; the side to move's increment, in nodes.
  std::int64_t nodes_per_ms = 0;
  std::int64_t increment_nodes = 0;
  bool uses_clock = false;  // the clock (in nodes with "nodestime") decides

  // The budget of the side to move at a game ply. With "nodestime" and a
  // clock the clock is `available_nodes`, the node budget kept across moves,
  // which is set up from the clock when it is 0. A search without a clock
  // (depth, nodes, mate, movetime, infinite) neither reads nor spends it.
  void init(const GoLimits& limits, const SearchSettings& settings, Color us, int ply,
            std::int64_t& available_nodes);
  // Milliseconds since "go", or with "nodestime" the nodes searched.
  std::int64_t elapsed(std::uint64_t nodes_searched) const;
  // The periodic clock check: whether the search must stop now, after so many
  // nodes. `stop_after_ponderhit`: the time ran out while pondering.
  bool must_stop(const GoLimits& limits, std::uint64_t nodes_searched,
                 bool stop_after_ponderhit) const;
  // Whether the main worker asks `after_iteration` at the end of an
  // iteration: only with a clock, and only while the time is not up.
  bool decides_iterations(bool stopped, bool stop_after_ponderhit) const {
    return uses_clock && !stopped && !stop_after_ponderhit;
  }
  // The decision at the end of an iteration, after so many nodes: the time
  // planned for the move stretches with a falling score and an unstable best
  // move and shrinks with a best move that holds.
  IterationVerdict after_iteration(const IterationEnd& it, std::uint64_t nodes_searched) const;
  // The budget of "nodestime" after a timed search that searched so many nodes.
  void settle(std::int64_t& available_nodes, std::uint64_t nodes_searched) const;
};
