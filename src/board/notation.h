// Text forms of squares, moves and values as the protocol writes them, and the
// reading of move text.
#pragma once

#include <string>
#include <string_view>

#include "board/types.h"

class Board;

std::string square_text(Square s);
// "(none)" for MoveNone, "0000" for the null move. Without Chess960 castling is
// written as the king's two-square step, with it as the king taking its rook.
std::string format_move(Move m, bool chess960);
// The legal move whose text equals `text` (a 5-character text has its last
// character lower-cased first), or MoveNone.
Move parse_move(const Board& board, std::string text);

// The piece-placement field of a FEN: letters[s] is the FEN letter of the
// piece on square s (a1 first), 0 where the square is empty.
std::string placement_text(const char (&letters)[64]);

// "cp N" in hundredths of an end-game pawn, or "mate N" in moves.
std::string format_value(Value v);
// Expected score in permille for a value at a game ply, from a fitted model.
int win_rate_permille(Value v, int ply);
std::string format_wdl(Value v, int ply);
