/*
 * Works as a state machine: the constructor chooses one of four stage chains (main, evasion,
 * ProbCut, quiescence) and each call of pick resumes where the last one stopped. A generating
 * stage fills moves_, and select then walks the range from cur_ to end_, skipping the table move
 * and whatever the stage's filter rejects. In the main chain, captures that fail the exchange test
 * are packed at the front of moves_, up to bad_end_, and the quiets are written behind them. The
 * board is held by reference, so a caller must take back its move before it calls pick again.
 */
#include "search/move_orderer.h"

#include <algorithm>

namespace {

// The order is part of the logic: ++stage_ steps to the next entry, and the constructors add one
// to a table-move stage, when that move is unusable, to land on the generation stage behind it.
enum Stage {
  MainTtMove,
  CaptureGeneration,
  GoodCaptures,
  Refutations,
  QuietGeneration,
  QuietMoves,
  BadCaptures,
  EvasionTtMove,
  EvasionGeneration,
  Evasions_,
  ProbCutTtMove,
  ProbCutGeneration,
  ProbCutCaptures,
  QsTtMove,
  QsCaptureGeneration,
  QsCaptures,
  QuietCheckGeneration,
  QuietChecks_
};

// Sorts entries at or above `limit` to the front by descending value; the
// rest keep their relative order behind them.
void partial_insertion_sort(ScoredMove* begin, ScoredMove* end, int limit) {
  // The first entry counts as sorted whatever its score, and a range of none or one is left
  // untouched.
  for (ScoredMove *sorted_end = begin, *p = begin + 1; p < end; ++p)
    if (p->score >= limit) {
      ScoredMove tmp = *p, *q;
      *p = *++sorted_end;
      for (q = sorted_end; q != begin && (q - 1)->score < tmp.score; --q) *q = *(q - 1);
      *q = tmp;
    }
}

}  // namespace

// Killers and counter move are copied, so a search on the same frame that changes its killers does
// not disturb this order.
MoveOrderer::MoveOrderer(const Board& board, Move tt_move, Depth depth, const QuietHistory* quiet,
                         const EarlyPlyHistory* early, const CaptureHistory* captures,
                         const PairRow** pair_rows, Move counter_move, const Move* killers, int ply)
    : board_(board),
      quiet_history_(quiet),
      early_ply_history_(early),
      capture_history_(captures),
      pair_rows_(pair_rows),
      tt_move_(tt_move),
      refutations_{{killers[0], 0}, {killers[1], 0}, {counter_move, 0}},
      depth_(depth),
      ply_(ply) {
  stage_ = (board.in_check() ? EvasionTtMove : MainTtMove) +
           !(tt_move && board.is_pseudo_legal(tt_move));
}

// The quiet and pair histories stay null, which works because the ProbCut stages score captures
// only.
MoveOrderer::MoveOrderer(const Board& board, Move tt_move, Value threshold,
                         const CaptureHistory* captures)
    : board_(board), capture_history_(captures), tt_move_(tt_move), threshold_(threshold) {
  stage_ =
      ProbCutTtMove + !(tt_move && is_capture(board, tt_move) && board.is_pseudo_legal(tt_move) &&
                        board.see_at_least(tt_move, threshold));
}

MoveOrderer::MoveOrderer(const Board& board, Move tt_move, Depth depth, const QuietHistory* quiet,
                         const CaptureHistory* captures, const PairRow** pair_rows,
                         Square recapture_square)
    : board_(board),
      quiet_history_(quiet),
      capture_history_(captures),
      pair_rows_(pair_rows),
      tt_move_(tt_move),
      recapture_square_(recapture_square),
      depth_(depth) {
  if (board.in_check())
    stage_ = EvasionTtMove + !(tt_move && board.is_pseudo_legal(tt_move));
  else
    stage_ = QsTtMove + !(tt_move &&
                          (depth > DepthQsRecaptures || move_to(tt_move) == recapture_square) &&
                          board.is_pseudo_legal(tt_move));
}

template <GenerationKind Kind>
void MoveOrderer::score() {
  const Color us = board_.side_to_move();
  for (ScoredMove* m = cur_; m != end_; ++m) {
    const Square from = move_from(m->move), to = move_to(m->move);
    const Piece pc = board_.piece_at(from);
    const Piece victim = board_.piece_at(to);
    if constexpr (Kind == Captures) {
      m->score =
          (*capture_history_)[pc][to][kind_of(victim)] + 6 * PieceValueTable[MidGame][victim];
    } else if constexpr (Kind == Quiets) {
      // Rows 0, 1, 3 and 5 belong to the moves 1, 2, 4 and 6 plies back; the callers leave 2 and 4
      // null, so they must not be read.
      m->score = (*quiet_history_)[us][from_to(m->move)] + 2 * (*pair_rows_[0])[pc][to] +
                 (*pair_rows_[1])[pc][to] + (*pair_rows_[3])[pc][to] + (*pair_rows_[5])[pc][to];
      // The weight grows with depth up to 4: depth 7 gives 2, depth 12 and above give 4.
      if (ply_ < 4)
        m->score += std::min(depth_ / 3, 4) * (*early_ply_history_)[ply_][from_to(m->move)];
    } else {  // evasions: captures by value, then the quiet ones by history
      // Among captures of equal victims the capturer with the lowest kind comes first; the offset
      // of 2^28 pushes quiet evasions behind the captures.
      if (is_capture(board_, m->move))
        m->score = PieceValueTable[MidGame][victim] - kind_of(pc);
      else
        m->score =
            (*quiet_history_)[us][from_to(m->move)] + 2 * (*pair_rows_[0])[pc][to] - (1 << 28);
    }
  }
}

template <bool BestFirst, typename Filter>
Move MoveOrderer::select(Filter filter) {
  while (cur_ < end_) {
    if constexpr (BestFirst)
      std::swap(*cur_, *std::max_element(cur_, end_, [](const ScoredMove& a, const ScoredMove& b) {
        return a.score < b.score;
      }));
    // The filter reads cur_, so it has to run before cur_ advances.
    if (cur_->move != tt_move_ && filter()) return (cur_++)->move;
    ++cur_;
  }
  return MoveNone;
}

Move MoveOrderer::pick(bool skip_quiets) {
  switch (stage_) {
    case MainTtMove:
    case EvasionTtMove:
    case ProbCutTtMove:
    case QsTtMove:
      ++stage_;
      return tt_move_;

    case CaptureGeneration:
    case ProbCutGeneration:
    case QsCaptureGeneration:
      cur_ = bad_end_ = moves_;
      end_ = generate_moves<Captures>(board_, cur_);
      score<Captures>();
      ++stage_;
      // The next stage differs between the three chains, so this dispatches again instead of
      // falling through.
      return pick(skip_quiets);

    case GoodCaptures:
      // A high score may lose a little in the exchange: 2048 allows a loss of 138, while -1024
      // demands a gain of 69. bad_end_ never overtakes cur_, so no capture still waiting is
      // overwritten.
      if (Move m = select<true>([&] {
            if (board_.see_at_least(cur_->move, -69 * cur_->score / 1024)) return true;
            *bad_end_++ = *cur_;  // losing captures wait until after the quiets
            return false;
          }))
        return m;
      cur_ = refutations_;
      end_ = refutations_ + 3;
      // A counter move that is also a killer is offered once.
      if (refutations_[2].move == refutations_[0].move ||
          refutations_[2].move == refutations_[1].move)
        --end_;
      ++stage_;
      [[fallthrough]];

    case Refutations:
      // These moves were stored at other nodes, so here they may be captures, which have their own
      // stages, or not playable at all.
      if (Move m = select<false>([&] {
            return cur_->move != MoveNone && !is_capture(board_, cur_->move) &&
                   board_.is_pseudo_legal(cur_->move);
          }))
        return m;
      ++stage_;
      [[fallthrough]];

    case QuietGeneration:
      // Skipping here is final: control runs on to the bad captures, and a later call with false
      // does not bring the quiets back.
      if (!skip_quiets) {
        cur_ = bad_end_;
        end_ = generate_moves<Quiets>(board_, cur_);
        score<Quiets>();
        // At depth 5 scores from -15000 up are sorted; a deeper search sorts more of the list.
        partial_insertion_sort(cur_, end_, -3000 * depth_);
      }
      ++stage_;
      [[fallthrough]];

    case QuietMoves:
      if (!skip_quiets)
        if (Move m = select<false>([&] {
              return cur_->move != refutations_[0].move && cur_->move != refutations_[1].move &&
                     cur_->move != refutations_[2].move;
            }))
          return m;
      cur_ = moves_;
      end_ = bad_end_;
      ++stage_;
      [[fallthrough]];

    case BadCaptures:
      return select<false>([] { return true; });

    case EvasionGeneration:
      cur_ = moves_;
      end_ = generate_moves<Evasions>(board_, cur_);
      score<Evasions>();
      ++stage_;
      [[fallthrough]];

    case Evasions_:
      return select<true>([] { return true; });

    case ProbCutCaptures:
      return select<true>([&] { return board_.see_at_least(cur_->move, threshold_); });

    case QsCaptures:
      if (Move m = select<true>([&] {
            return depth_ > DepthQsRecaptures || move_to(cur_->move) == recapture_square_;
          }))
        return m;
      // At other depths the stage stays at QsCaptures with its range used up, so further calls
      // return MoveNone too.
      if (depth_ != DepthQsChecks) return MoveNone;
      ++stage_;
      [[fallthrough]];

    case QuietCheckGeneration:
      cur_ = moves_;
      end_ = generate_moves<QuietChecks>(board_, cur_);
      ++stage_;
      [[fallthrough]];

    case QuietChecks_:
      return select<false>([] { return true; });
  }
  return MoveNone;
}
