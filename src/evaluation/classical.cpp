/*
 * Scales and blends the classical evaluation and exposes its entry points. Each entry point builds
 * a fresh evaluator under this unit's own tag. Unless a material rule settles the value outright,
 * the evaluator sums its terms and then calls back into endgame_scale and blend_phases for the
 * final number. A flag set at start-up steers the inline classical_value to one copy or the other.
 */
#include "evaluation/classical.h"

#include "evaluation/classical_evaluator.h"

namespace Eval {

int endgame_scale(const Board& board, const MaterialRecord& material, const PawnRecord& pawns,
                  Color strong) {
  int sf = material.scale_factor(board, strong);
  if (sf != ScaleNormal) return sf;
  const Bitboard all_pawns = board.pieces(Pawn);
  const bool two_wings = (all_pawns & QueenSide) && (all_pawns & KingSide);
  const Color weak = opposite(strong);
  const Bitboard strong_pawns = board.pieces(strong, Pawn);
  if (opposite_bishops(board)) {
    if (board.non_pawn_material(White) == BishopValueMg &&
        board.non_pawn_material(Black) == BishopValueMg)
      sf = 18 + 4 * count_bits(pawns.passers[strong]);
    else
      sf = 22 + 3 * board.piece_count(make_piece(strong, AllKinds));
  } else if (board.non_pawn_material(White) == RookValueMg &&
             board.non_pawn_material(Black) == RookValueMg &&
             board.piece_count(make_piece(strong, Pawn)) -
                     board.piece_count(make_piece(weak, Pawn)) <=
                 1 &&
             ((KingSide & strong_pawns) != 0) != ((QueenSide & strong_pawns) != 0) &&
             (EmptyBoardAttacks[King][board.king_square(weak)] & board.pieces(weak, Pawn))) {
    sf = 36;
  } else if (board.piece_count(WhiteQueen) + board.piece_count(BlackQueen) == 1) {
    const Color without = board.piece_count(WhiteQueen) == 1 ? Black : White;
    sf = 37 + 3 * count_bits(board.pieces(without, Bishop, Knight));
  } else {
    // The flank deduction applies here and once more below.
    sf = std::min(ScaleNormal, 36 + 7 * board.piece_count(make_piece(strong, Pawn))) -
         4 * !two_wings;
  }
  // Every branch passes here except the early return, so the general branch pays twice for pawns
  // on one wing: two such pawns give 36 + 14 - 4 - 4 = 42.
  return sf - 4 * !two_wings;
}

Value blend_phases(int mg, int eg, int phase, int scale) {
  // The scale touches only the end-game half. Dividing by 2048 removes the phase total of 128 and
  // the step of 16 together: mg 100, eg 40, phase 64 and scale 32 sum to 7680, which becomes 3 *
  // 16 = 48.
  const int x = mg * phase + eg * (128 - phase) * scale / ScaleNormal;
  return (x / 2048) * 16;  // coarse steps keep the search from chasing noise
}

namespace {

struct TableBuild {};

#if defined(__x86_64__)
bool processor_has_popcount() {
  __builtin_cpu_init();  // may run before the library's own constructors
  return __builtin_cpu_supports("popcnt");
}
#endif

}  // namespace

#if defined(__x86_64__)
// False until its dynamic initialiser runs, so a call from an earlier static initialiser takes the
// table copy.
bool hardware_popcount = processor_has_popcount();
#endif

Value classical_value_table(const Board& board, EvalOwner& owner) {
  return ClassicalEvaluator<false, TableBuild>(board, owner).value();
}

// The evaluation report is not worth a second copy: the bits count the same.
Value classical_value_traced(const Board& board, EvalOwner& owner, EvalTrace& trace) {
  return ClassicalEvaluator<true, TableBuild>(board, owner, &trace).value();
}

#if defined(__x86_64__)
bool use_hardware_popcount(bool on) {
  if (on && !processor_has_popcount()) return false;
  hardware_popcount = on;
  return true;
}
#endif

}  // namespace Eval
