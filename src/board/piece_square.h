// Material plus square bonus of every piece on every square, from White's
// point of view (black entries are negative). The board keeps the running sum
// of these; the classical evaluation starts from it. It lives with the board
// because the board updates it on every move.
#pragma once

#include "board/types.h"

using PieceSquareTable = TaperedScore[16][64];
extern PieceSquareTable piece_square;

void build_piece_square();
