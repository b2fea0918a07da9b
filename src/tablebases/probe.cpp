#include "tablebases/probe.h"

#include "board/movegen.h"

namespace Tablebases {

namespace {

bool is_zeroing(const Board& b, Move m) {
  return is_capture(b, m) || kind_of(b.moved_piece(m)) == Pawn;
}

// The tables may store anything where a capture (or, for DTZ, a pawn move)
// is best: try those first and take the better of them and the stored value.
int search_captures(Registry& tables, Board& b, TbProbeStatus& status, bool pawn_moves = false) {
  int best = -2;
  const LegalMoveList moves(b);
  int tried = 0;
  bool failed = false;
  for (const ScoredMove& sm : moves) {
    if (!is_capture(b, sm.move) && !(pawn_moves && kind_of(b.moved_piece(sm.move)) == Pawn))
      continue;
    ++tried;
    BoardState st;
    b.play_move(sm.move, st);
    const int value = -search_captures(tables, b, status);
    b.take_back(sm.move);
    // A missing table below one move leaves that move unknown, but a win found
    // through another still decides the position.
    if (status == TbFailed) {
      failed = true;
      status = TbSuccess;
      continue;
    }
    if (value > best) {
      best = value;
      if (value >= 2) {
        status = TbZeroingBestMove;
        return value;
      }
    }
  }
  if (failed) {
    status = TbFailed;
    return 0;
  }
  const bool no_other_moves = tried && tried == moves.size();
  int value;
  if (no_other_moves) {
    value = best;
  } else {
    value = table_lookup(tables, FileKind::Wdl, b, 0, status);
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

int dtz_of_zeroing_move(int wdl) {
  constexpr int Dtz[5] = {-1, -101, 0, 101, 1};
  return Dtz[wdl + 2];
}

int probe_wdl(Registry& tables, Board& board, TbProbeStatus& status) {
  status = TbSuccess;
  return search_captures(tables, board, status);
}

int probe_dtz(Registry& tables, Board& b, TbProbeStatus& status) {
  status = TbSuccess;
  const int wdl = search_captures(tables, b, status, true);
  if (status == TbFailed || wdl == 0) return 0;
  if (status == TbZeroingBestMove) return dtz_of_zeroing_move(wdl);

  const int d = table_lookup(tables, FileKind::Dtz, b, wdl, status);
  if (status == TbFailed) return 0;
  if (status != TbOtherSide) return (d + (wdl == 1 || wdl == -1 ? 100 : 0)) * sign(wdl);

  // The table stores the other side to move: one ply of search.
  int best = 65535;
  for (const ScoredMove& sm : LegalMoveList(b)) {
    const bool zeroing = is_zeroing(b, sm.move);
    BoardState st;
    b.play_move(sm.move, st);
    int dtz;
    if (zeroing) {
      dtz = -dtz_of_zeroing_move(search_captures(tables, b, status));
    } else {
      dtz = -probe_dtz(tables, b, status);
    }
    if (dtz == 1 && b.in_check() && !LegalMoveList(b).size()) best = 1;  // the move mates
    if (!zeroing) dtz += sign(dtz);
    if (dtz < best && sign(dtz) == sign(wdl)) best = dtz;
    b.take_back(sm.move);
    if (status == TbFailed) return 0;
  }
  return best == 65535 ? -1 : best;
}

}  // namespace Tablebases
