// Random keys whose exclusive-or over a position's features is its hash key.
#pragma once

#include "board/types.h"

struct ZobristKeys {
  HashKey piece_square[16][64];  // rows 0, 7, 8 and 15 stay zero
  HashKey en_passant[8];         // by file
  HashKey castling[16];          // by the whole set of rights
  HashKey side;                  // black to move
  HashKey no_pawns;              // pawn key of a position without pawns
};

extern ZobristKeys Zobrist;

void init_zobrist();
