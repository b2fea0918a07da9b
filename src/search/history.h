// Per-worker statistics that order moves: what worked here before, by side and
// squares, by capture, by the moves one to six plies earlier, and the reply
// that refuted the previous move.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "board/types.h"
#include "search/search_records.h"

using QuietHistory = std::int16_t[2][4096];
using EarlyPlyHistory = std::int16_t[4][4096];
using CaptureHistory = std::int16_t[16][64][8];
// [in check][capture or promotion][piece][to] rows of [piece][to]
using PairHistory = PairRow[16][64];
using CounterMoveTable = Move[16][64];

constexpr int QuietDivisor = 13365, EarlyPlyDivisor = 10692, CaptureDivisor = 10692,
              PairDivisor = 29952;

inline int depth_bonus(int d) { return d > 14 ? 66 : 6 * d * d + 231 * d - 206; }

// Moves the entry toward the bonus, the more slowly the fuller it is; with
// |bonus| <= D it stays within [-D, D].
inline void apply_bonus(std::int16_t& entry, int bonus, int divisor) {
  entry = static_cast<std::int16_t>(entry + bonus - entry * std::abs(bonus) / divisor);
}
