// How long the current move may take, from the clock and the options, and the
// decision of the periodic clock check.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/go_limits.h"
#include "search/search_settings.h"

struct TimeBudget {
  std::int64_t start_time = 0;  // steady clock, ms
  std::int64_t optimum_ms = 0;  // the target for this move
  std::int64_t maximum_ms = 0;  // the hard limit for this move
  // "nodestime": nodes stand for milliseconds, this many per millisecond; the
  // side to move's increment, in nodes.
  std::int64_t nodes_per_ms = 0;
  std::int64_t increment_nodes = 0;
  bool uses_clock = false;  // the clock (in nodes with "nodestime") decides

  // The budget of the side to move at a game ply. With "nodestime" the clock
  // is `available_nodes`, the node budget kept across moves, which is set up
  // from the clock when it is 0.
  void init(const GoLimits& limits, const SearchSettings& settings, Color us, int ply,
            std::int64_t& available_nodes);
  // Milliseconds since "go", or with "nodestime" the nodes searched.
  std::int64_t elapsed(std::uint64_t nodes_searched) const;
  // The periodic clock check: whether the search must stop now, after so many
  // nodes. `stop_after_ponderhit`: the time ran out while pondering.
  bool must_stop(const GoLimits& limits, std::uint64_t nodes_searched,
                 bool stop_after_ponderhit) const;
};
