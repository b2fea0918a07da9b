// Hands out the moves of a node one at a time, generating and scoring each
// class of moves only when the previous one is used up: the table move, good
// captures, killers and counter move, quiets, then bad captures (or evasions,
// probcut captures, quiescence captures and checks).
#pragma once

#include "board/movegen.h"
#include "search/history.h"

class MoveOrderer {
 public:
  // The main search.
  MoveOrderer(const Board& board, Move tt_move, Depth depth, const QuietHistory* quiet,
              const EarlyPlyHistory* early, const CaptureHistory* captures,
              const PairRow** pair_rows, Move counter_move, const Move* killers, int ply);
  // ProbCut: captures whose exchange clears `threshold`.
  MoveOrderer(const Board& board, Move tt_move, Value threshold, const CaptureHistory* captures);
  // Quiescence.
  MoveOrderer(const Board& board, Move tt_move, Depth depth, const QuietHistory* quiet,
              const CaptureHistory* captures, const PairRow** pair_rows, Square recapture_square);

  // The next move, or MoveNone when there are no more.
  Move pick(bool skip_quiets);

 private:
  template <bool BestFirst, typename Filter>
  Move select(Filter filter);
  template <GenerationKind Kind>
  void score();

  const Board& board_;
  const QuietHistory* quiet_history_ = nullptr;
  const EarlyPlyHistory* early_ply_history_ = nullptr;
  const CaptureHistory* capture_history_ = nullptr;
  const PairRow** pair_rows_ = nullptr;
  Move tt_move_;
  ScoredMove refutations_[3] = {};
  ScoredMove *cur_, *end_, *bad_end_;
  int stage_;
  Square recapture_square_ = NoSquare;
  Value threshold_ = 0;
  Depth depth_ = 0;
  int ply_ = 0;
  ScoredMove moves_[MaxMoves];
};
