#include "board/perft.h"

#include "base/console.h"
#include "base/platform.h"
#include "board/movegen.h"
#include "board/notation.h"

std::uint64_t perft_count(Board& board, int depth, bool at_root, const std::atomic<bool>* stop) {
  std::uint64_t total = 0;
  BoardState state;
  for (const ScoredMove& sm : LegalMoveList(board)) {
    // Checked above the last two plies only, where it costs nothing measurable.
    if (stop && stop->load(std::memory_order_relaxed)) break;
    // Without threads the count runs on the host's thread, which needs its turns.
    if (!Platform::HasThreads && depth >= 4) Platform::yield_to_host();
    std::uint64_t count;
    if (at_root && depth <= 1) {
      count = 1;
    } else {
      board.play_move(sm.move, state);
      count = depth == 2 ? static_cast<std::uint64_t>(LegalMoveList(board).size())
                         : perft_count(board, depth - 1, false, stop);
      board.take_back(sm.move);
    }
    total += count;
    if (at_root && !(stop && stop->load(std::memory_order_relaxed)))
      write_reply(format_move(sm.move, board.chess960()) + ": " + std::to_string(count));
  }
  return total;
}
