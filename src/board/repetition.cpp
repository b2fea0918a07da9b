#include "board/repetition.h"

#include <utility>

#include "board/board.h"
#include "board/movegen.h"

HashKey CycleKeyTable[CycleTableSize];
Move CycleMoveTable[CycleTableSize];

void init_cycle_tables() {
  for (int i = 0; i < CycleTableSize; ++i) CycleKeyTable[i] = 0, CycleMoveTable[i] = MoveNone;
  for (Piece pc : {WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing, BlackKnight,
                   BlackBishop, BlackRook, BlackQueen, BlackKing})
    for (Square s1 = SqA1; s1 <= SqH8; ++s1)
      for (Square s2 = s1 + 1; s2 <= SqH8; ++s2) {
        if (!(EmptyBoardAttacks[kind_of(pc)][s1] & SquareBit[s2])) continue;
        HashKey key = Zobrist.piece_square[pc][s1] ^ Zobrist.piece_square[pc][s2] ^ Zobrist.side;
        Move move = make_move(s1, s2);
        // Cuckoo insertion: displace the occupant to its other slot until a free one.
        int i = cycle_slot_first(key);
        while (true) {
          std::swap(CycleKeyTable[i], key);
          std::swap(CycleMoveTable[i], move);
          if (move == MoveNone) break;
          i = i == cycle_slot_first(key) ? cycle_slot_second(key) : cycle_slot_first(key);
        }
      }
}

bool Board::is_rule_draw(int ply) const {
  if (st_->rule50 > 99 && (!in_check() || LegalMoveList(*this).size())) return true;
  // A repetition after the root counts once; before it, only a third occurrence.
  return st_->repetition && st_->repetition < ply;
}

bool Board::has_upcoming_repetition(int ply) const {
  const int end = st_->rule50 < st_->plies_from_null ? st_->rule50 : st_->plies_from_null;
  if (end < 3) return false;

  const HashKey original = st_->key;
  const BoardState* earlier = st_->previous;
  for (int i = 3; i <= end; i += 2) {
    earlier = earlier->previous->previous;
    const HashKey diff = original ^ earlier->key;
    int slot = cycle_slot_first(diff);
    if (CycleKeyTable[slot] != diff) {
      slot = cycle_slot_second(diff);
      if (CycleKeyTable[slot] != diff) continue;
    }
    const Move move = CycleMoveTable[slot];
    const Square s1 = move_from(move), s2 = move_to(move);
    if (between_squares(s1, s2) & occupancy()) continue;
    if (ply > i) return true;
    // At or before the root the earlier position must itself be a repetition,
    // and the move must be ours to make.
    const Piece pc = squares_[empty(s1) ? s2 : s1];
    if (color_of(pc) != side_to_move_) continue;
    if (earlier->repetition) return true;
  }
  return false;
}
