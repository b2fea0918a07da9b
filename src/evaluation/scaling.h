// What puts the evaluators' values on one scale: the side to move's tempo, the
// network's output scaling and the 50-move damping. The search (after a null
// move) and the trainer (which learns the network through this arithmetic)
// depend on exactly these numbers.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/types.h"

namespace Eval {

// Added by both evaluators for the side to move: a position and the same one
// with the other side to move differ by twice this.
constexpr Value Tempo = 28;

// The network's raw output times network_scale / NetworkScaleOne is on the
// classical scale: more material means larger values, a long run of
// reversible moves smaller ones. A template so that the trainer computes it in
// floating point with the same terms (with T = int the divisions truncate).
constexpr int NetworkScaleOne = 1024;
template <typename T>
constexpr T network_scale(T non_pawn_material, T pawns, T rule50) {
  return T(641) + (non_pawn_material + T(2 * PawnValueMg) * pawns) / T(32) - T(4) * rule50;
}

// In 64 bits, and bounded where the evaluation's final clamp gives the same
// result anyway: a network with extreme weights or a huge 50-move count must
// not overflow.
inline Value scale_network_value(Value raw, int non_pawn_material, int pawns, int rule50) {
  const std::int64_t scaled =
      std::int64_t{raw} * network_scale(non_pawn_material, pawns, rule50) / NetworkScaleOne + Tempo;
  constexpr std::int64_t Bound = 100 * std::int64_t{ValueTbWinInMaxPly};
  return static_cast<Value>(std::clamp(scaled, -Bound, Bound));
}

// Values shrink toward a draw as the 50-move counter grows, to 0 at 100.
constexpr int Rule50DampingOne = 100;
template <typename T>
constexpr T rule50_damping(T rule50) {
  return T(Rule50DampingOne) - rule50;
}

// In 64 bits; the caller clamps the result.
inline std::int64_t damp_by_rule50(Value v, int rule50) {
  return std::int64_t{v} * rule50_damping(rule50) / Rule50DampingOne;
}

}  // namespace Eval
