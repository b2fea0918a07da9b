// The one static evaluation the search asks for, and the "eval" report.
#pragma once

#include <string>

#include "board/board.h"

namespace Eval {

namespace NNUE {
class Network;
}

// The king-and-pawn bitbase and the endgame rules; needs the board tables.
// Returns the passes the bitbase took to build.
int init_tables();

// From the side to move's point of view, damped by the 50-move counter and
// kept out of the tablebase and mate range. Classical alone without a network.
Value evaluate_board(const Board& board, const NNUE::Network* network);

// The term-by-term table of the classical evaluation and the final values.
// Resets the trace and the owner's contempt.
std::string eval_report(const Board& board, const NNUE::Network* network);

}  // namespace Eval
