// The one static evaluation the search asks for, and the "eval" report.
#pragma once

#include <string>

#include "board/board.h"

struct EvalOwner;

namespace Eval {

namespace NNUE {
class Network;
}

// The king-and-pawn bitbase and the endgame rules; needs the board tables.
// Returns the passes the bitbase took to build.
int init_tables();

// From the side to move's point of view, damped by the 50-move counter and
// kept out of the tablebase and mate range. Classical alone without a network.
// With the owner's caches, contempt and network sums; the node count of the
// board's own owner picks the evaluation now and then.
Value evaluate_board(const Board& board, EvalOwner& owner, const NNUE::Network* network);

// The term-by-term table of the classical evaluation and the final values.
// Resets the trace and the owner's contempt.
std::string eval_report(const Board& board, EvalOwner& owner, const NNUE::Network* network);

}  // namespace Eval
