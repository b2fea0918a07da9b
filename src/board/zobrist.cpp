/*
 * Draws the hash keys from one generator with a fixed seed; reordering the draws would change
 * which number each feature gets, and so the position hashes.
 */
#include "board/zobrist.h"

#include "base/rng.h"

ZobristKeys Zobrist;

void init_zobrist() {
  XorShiftRng rng(1070372);
  for (Piece pc : {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing, BlackPawn,
                   BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing})
    for (Square s = SqA1; s <= SqH8; ++s) Zobrist.piece_square[pc][s] = rng.next();
  for (HashKey& k : Zobrist.en_passant) k = rng.next();
  for (HashKey& k : Zobrist.castling) k = rng.next();
  Zobrist.side = rng.next();
  Zobrist.no_pawns = rng.next();
}
