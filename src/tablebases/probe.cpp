#include "tablebases/probe.h"

#include "board/movegen.h"

namespace Tablebases {

namespace {

bool is_capture(const Board& b, Move m) {
  return (!b.empty(move_to(m)) && move_kind(m) != Castling) || move_kind(m) == EnPassant;
}

// The tables may store anything where a capture is best: try the captures
// first and take the better of them and the stored value.
int search_captures(Board& b, TbProbeStatus& status) {
  int best = -2;
  const LegalMoveList moves(b);
  int tried = 0;
  for (const ScoredMove& sm : moves) {
    if (!is_capture(b, sm.move)) continue;
    ++tried;
    BoardState st;
    b.play_move(sm.move, st);
    const int value = -search_captures(b, status);
    b.take_back(sm.move);
    if (status == TbFailed) return 0;
    if (value > best) {
      best = value;
      if (value >= 2) {
        status = TbZeroingBestMove;
        return value;
      }
    }
  }
  const bool no_other_moves = tried && tried == moves.size();
  int value;
  if (no_other_moves) {
    value = best;
  } else {
    value = table_lookup(FileKind::Wdl, b, 0, status);
    if (status == TbFailed) return 0;
  }
  if (best >= value) {
    status = best > 0 || no_other_moves ? TbZeroingBestMove : TbSuccess;
    return best;
  }
  status = TbSuccess;
  return value;
}

}  // namespace

int probe_wdl(Board& board, TbProbeStatus& status) {
  status = TbSuccess;
  return search_captures(board, status);
}

}  // namespace Tablebases
