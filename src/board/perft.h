// Counting the leaves of the legal move tree, the move generator's acid test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "board/types.h"

class Board;

// At the root, hands `each_root_move` every legal move with its count as it
// is counted. Once `stop` is set the count ends early, with a partial total
// and no further root moves.
std::uint64_t perft_count(Board& board, int depth,
                          const std::function<void(Move, std::uint64_t)>& each_root_move = {},
                          const std::atomic<bool>* stop = nullptr);
