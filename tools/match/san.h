// Standard algebraic notation for the PGN the match writes and the opening
// books it reads.
#pragma once

#include <string>
#include <string_view>

#include "board/board.h"

namespace Match {

// "Nbd2", "exd6", "e8=Q+", "O-O-O#"; castling by the side it goes to, also
// in Chess960. The board is left as it was.
std::string san_text(Board& board, Move m);

// The legal move a SAN text names (check marks and annotations ignored;
// "0-0" and a coordinate move such as "e2e4" also read), or MoveNone.
Move parse_san(Board& board, std::string_view text);

}  // namespace Match
