// The limits of one search, as parsed from "go". Zero means not given.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

// "go" brings every number it reads into these ranges first, so that the time
// arithmetic cannot overflow, and a limit the user interface gives is never
// zero (zero means no limit).
namespace GoRange {
constexpr std::int64_t MaxTime = std::int64_t(1) << 32;  // ms, about 50 days
constexpr std::int64_t MaxNodes = std::int64_t(1) << 50;
constexpr int MaxMovesToGo = 1000;
}  // namespace GoRange

struct GoLimits {
  std::vector<Move> search_moves;  // empty: every legal move
  std::int64_t time_left[2] = {0, 0};
  std::int64_t increment[2] = {0, 0};
  std::int64_t move_time = 0;
  std::int64_t start_time = 0;  // steady clock, ms
  int moves_to_go = 0;
  int depth_limit = 0;
  int mate_in = 0;
  int perft_depth = 0;
  int infinite = 0;
  std::int64_t node_limit = 0;

  // Whether "go" gave a clock time (the budget decides whether it is used).
  bool uses_clock() const { return time_left[White] || time_left[Black]; }
};
