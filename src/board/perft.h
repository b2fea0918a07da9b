// Counting the leaves of the legal move tree, the move generator's acid test.
#pragma once

#include <atomic>
#include <cstdint>

class Board;

// At the root, writes one "move: count" reply per legal move. Once `stop` is
// set the count ends early, with a partial total and no further replies.
std::uint64_t perft_count(Board& board, int depth, bool at_root,
                          const std::atomic<bool>* stop = nullptr);
