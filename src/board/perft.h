// Counting the leaves of the legal move tree, the move generator's acid test.
#pragma once

#include <cstdint>

class Board;

// At the root, writes one "move: count" reply per legal move.
std::uint64_t perft_count(Board& board, int depth, bool at_root);
