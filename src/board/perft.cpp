/*
 * Counts the leaves of the legal move tree, with perft_count walking the root moves and
 * count_below the plies beneath. Both work on the caller's board, pairing each play_move with a
 * take_back, even when stopped early. The last ply is not played: its count is the size of the
 * legal move list.
 */
#include "board/perft.h"

#include "base/platform.h"
#include "board/movegen.h"

namespace {

// Needs a depth of at least 2, which both callers ensure by handling 2 themselves. One state
// serves all sibling moves, as each is taken back before the next.
std::uint64_t count_below(Board& board, int depth, const std::atomic<bool>* stop) {
  std::uint64_t total = 0;
  BoardState state;
  for (const ScoredMove& sm : LegalMoveList(board)) {
    // Checked above the last two plies only, where it costs nothing measurable.
    if (stop && stop->load(std::memory_order_relaxed)) break;
    // Without threads the count runs on the host's thread, which needs its turns.
    if (!Platform::HasThreads && depth >= 4) Platform::yield_to_host();
    board.play_move(sm.move, state);
    total += depth == 2 ? static_cast<std::uint64_t>(LegalMoveList(board).size())
                        : count_below(board, depth - 1, stop);
    board.take_back(sm.move);
  }
  return total;
}

}  // namespace

std::uint64_t perft_count(Board& board, int depth,
                          const std::function<void(Move, std::uint64_t)>& each_root_move,
                          const std::atomic<bool>* stop) {
  std::uint64_t total = 0;
  BoardState state;
  for (const ScoredMove& sm : LegalMoveList(board)) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    if (!Platform::HasThreads && depth >= 4) Platform::yield_to_host();
    std::uint64_t count;
    if (depth <= 1) {
      count = 1;
    } else {
      board.play_move(sm.move, state);
      count = depth == 2 ? static_cast<std::uint64_t>(LegalMoveList(board).size())
                         : count_below(board, depth - 1, stop);
      board.take_back(sm.move);
    }
    total += count;
    // A count finished after the stop may be partial, so it is not reported.
    if (each_root_move && !(stop && stop->load(std::memory_order_relaxed)))
      each_root_move(sm.move, count);
  }
  return total;
}
