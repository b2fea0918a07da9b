// The hand-written evaluation: material, pawn structure and piece-square
// terms, attack maps, piece terms, mobility, king safety, passed pawns,
// threats and space, blended by game phase into one value.
#pragma once

#include "board/board.h"

struct EvalOwner;
struct MaterialRecord;
struct PawnRecord;

namespace Eval {

enum TraceTerm {
  TermPawns = 1,
  TermKnights,
  TermBishops,
  TermRooks,
  TermQueens,
  TermKingSafety,
  TermMaterial = 8,
  TermImbalance,
  TermMobility,
  TermThreats,
  TermPassed,
  TermSpace,
  TermWinnable,
  TermTotal,
  TraceTermCount
};

// The terms of one traced evaluation, per colour; for material, imbalance,
// winnable and total only the white column is used.
struct EvalTrace {
  TaperedScore scores[TraceTermCount][2];
};

// The classical value from the side to move's point of view. On x86-64 it
// comes from the copy built with the POPCNT instruction where the processor
// has it (chosen at start-up), else from the baseline copy, which counts bits
// with a table; both give the same values. Other processors always have a bit
// count, so their one copy uses it. The traced form also fills the trace
// (clear it first).
Value classical_value_table(const Board& board, EvalOwner& owner);
#if defined(__x86_64__)
extern bool hardware_popcount;
Value classical_value_popcnt(const Board& board, EvalOwner& owner);
inline Value classical_value(const Board& board, EvalOwner& owner) {
  return hardware_popcount ? classical_value_popcnt(board, owner)
                           : classical_value_table(board, owner);
}
// Chooses the copy (benchmarks and tests); false, and no change, where the
// processor lacks POPCNT.
bool use_hardware_popcount(bool on);
#else
inline Value classical_value(const Board& board, EvalOwner& owner) {
  return classical_value_table(board, owner);
}
#endif
Value classical_value_traced(const Board& board, EvalOwner& owner, EvalTrace& trace);

// The end-game scale factor (0..64, 64 normal) for the side ahead.
int endgame_scale(const Board& board, const MaterialRecord& material, const PawnRecord& pawns,
                  Color strong);
// The phase blend of a packed total, scaled, rounded toward zero to steps of 16.
Value blend_phases(int mg, int eg, int phase, int scale);

}  // namespace Eval
