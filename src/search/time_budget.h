// How long the current move may take, from the clock and the options.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/go_limits.h"

struct TimeBudget {
  std::int64_t start_time = 0;
  std::int64_t optimum_ms = 0;
  std::int64_t maximum_ms = 0;
  std::int64_t available_nodes = 0;  // "nodestime": the node budget, kept across moves

  // May rewrite the limits when nodes stand for milliseconds.
  void init(GoLimits& limits, Color us, int ply);
  // Milliseconds since "go", or nodes searched in "nodestime" mode.
  std::int64_t elapsed() const;
};

extern TimeBudget Time;
