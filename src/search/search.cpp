// The principal-variation alpha-beta search, the quiescence search, and the
// history rewards they share.
#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "board/notation.h"
#include "evaluation/evaluate.h"
#include "evaluation/scaling.h"
#include "search/move_orderer.h"
#include "search/search_constants.h"
#include "search/search_context.h"
#include "search/tablebase_ranking.h"
#include "search/time_budget.h"
#include "search/transposition.h"
#include "search/worker_pool.h"
#include "tablebases/probe.h"

namespace Search {

void fill_reductions(ReductionTable& table, std::size_t workers) {
  table[0] = 0;
  for (int i = 1; i < 256; ++i)
    table[i] = static_cast<int>(
        (ReductionBase + ReductionPerLogWorker * std::log(static_cast<double>(workers))) *
        std::log(i + ReductionInnerLog * std::log(i)));
}

int late_move_reduction(const ReductionTable& table, bool improving, int depth, int move_count) {
  const int p = table[depth] * table[move_count];
  return (p + ReductionRounding) / ReductionOne + (!improving && p > ReductionNotImprovingProduct);
}

}  // namespace Search

namespace {

using namespace Search;

// Draws score a point either side of zero, so that workers do not all steer
// for the same repetition.
Value draw_value(const Worker& w) {
  return -1 + 2 * static_cast<int>(w.node_count.load(std::memory_order_relaxed) % 2);
}

static_assert((ClaimEntries & (ClaimEntries - 1)) == 0, "claims are indexed by key bits");

class ClaimGuard {
 public:
  ClaimGuard(const SearchContext& ctx, const Worker& w, HashKey key, int ply, bool& other_worker) {
    other_worker = false;
    if (ply > ClaimMaxPly) return;
    NodeClaim& entry = ctx.pool.claims[key & (ClaimEntries - 1)];
    const Worker* owner = entry.owner.load(std::memory_order_relaxed);
    if (!owner) {
      entry.owner.store(&w, std::memory_order_relaxed);
      entry.key.store(key, std::memory_order_relaxed);
      claim_ = &entry;
    } else {
      other_worker = owner != &w && entry.key.load(std::memory_order_relaxed) == key;
    }
  }
  ~ClaimGuard() {
    if (claim_) claim_->owner.store(nullptr, std::memory_order_relaxed);
  }

 private:
  NodeClaim* claim_ = nullptr;
};

void update_pv(Move* pv, Move m, const Move* child) {
  *pv++ = m;
  for (; child && *child != MoveNone;) *pv++ = *child++;
  *pv = MoveNone;
}

void reward_pair_rows(PlyFrame* f, Piece pc, Square to, int bonus) {
  for (int k : {1, 2, 4, 6}) {
    if (k == 4 && f->in_check) break;
    if (is_real_move((f - k)->current_move))
      apply_bonus((*(f - k)->pair_row)[pc][to], bonus, PairDivisor);
  }
}

void reward_quiet_move(Worker& w, const Board& b, PlyFrame* f, Move m, int bonus, int depth) {
  if (f->killers[0] != m) {
    f->killers[1] = f->killers[0];
    f->killers[0] = m;
  }
  const Color us = b.side_to_move();
  const Square from = move_from(m), to = move_to(m);
  apply_bonus(w.quiet_history[us][from_to(m)], bonus, QuietDivisor);
  reward_pair_rows(f, b.moved_piece(m), to, bonus);
  // Going back is probably no better.
  if (kind_of(b.moved_piece(m)) != Pawn)
    apply_bonus(w.quiet_history[us][from_to(make_move(to, from))], -bonus, QuietDivisor);
  if (is_real_move((f - 1)->current_move)) {
    const Square prev = move_to((f - 1)->current_move);
    w.counter_moves[b.piece_at(prev)][prev] = m;
  }
  if (depth >= EarlyPlyRewardMinDepth && f->ply <= EarlyPlyRewardMaxPly)
    apply_bonus(w.early_ply_history[f->ply][from_to(m)],
                depth_bonus(depth - EarlyPlyRewardDepthOffset), EarlyPlyDivisor);
}

void record_best_move(Worker& w, const Board& b, PlyFrame* f, Move best, Value best_value,
                      Value beta, Square prev_square, const Move* quiets, int quiet_count,
                      const Move* captures, int capture_count, int depth) {
  const int bonus1 = depth_bonus(depth + 1);
  const int bonus2 =
      best_value > beta + PawnValueMg ? bonus1 : std::min(bonus1, depth_bonus(depth));
  const Color us = b.side_to_move();

  if (!is_capture_or_promotion(b, best)) {
    reward_quiet_move(w, b, f, best, bonus2, depth);
    for (int i = 0; i < quiet_count; ++i) {
      apply_bonus(w.quiet_history[us][from_to(quiets[i])], -bonus2, QuietDivisor);
      reward_pair_rows(f, b.moved_piece(quiets[i]), move_to(quiets[i]), -bonus2);
    }
  } else {
    const Square to = move_to(best);
    apply_bonus(w.capture_history[b.moved_piece(best)][to][kind_of(b.piece_at(to))], bonus1,
                CaptureDivisor);
  }

  // The previous move was refuted early: it was probably a poor one.
  if (((f - 1)->move_count == 1 + (f - 1)->tt_hit ||
       (f - 1)->current_move == (f - 1)->killers[0]) &&
      !b.captured_piece())
    reward_pair_rows(f - 1, b.piece_at(prev_square), prev_square, -bonus1);

  for (int i = 0; i < capture_count; ++i) {
    const Square to = move_to(captures[i]);
    apply_bonus(w.capture_history[b.moved_piece(captures[i])][to][kind_of(b.piece_at(to))], -bonus1,
                CaptureDivisor);
  }
}

template <NodeKind Kind>
Value quiescence(const SearchContext& ctx, Worker& w, PlyFrame* f, Value alpha, Value beta,
                 Depth depth) {
  Board& b = w.root_board;
  constexpr bool PvNode = Kind == Pv;
  Move pv[MaxPly + 1];
  if constexpr (PvNode) {
    (f + 1)->pv_line = pv;
    f->pv_line[0] = MoveNone;
  }
  f->in_check = b.in_check();
  (f + 1)->ply = f->ply + 1;
  Move best_move = MoveNone;
  int move_count = 0;
  const Value old_alpha = alpha;
  const Color us = b.side_to_move();

  if (b.is_rule_draw(f->ply) || f->ply >= MaxPly)
    return f->ply >= MaxPly && !f->in_check ? Eval::evaluate_board(b, w, ctx.network()) : ValueDraw;

  const Depth tt_depth = f->in_check || depth >= DepthQsChecks ? DepthQsChecks : DepthQsNoChecks;
  const HashKey key = b.lookup_key();
  bool found;
  TtSlot* slot = ctx.table.lookup(key, found);
  f->tt_hit = found;
  const Value tt_value = found ? value_from_slot(slot->value(), f->ply, b.rule50()) : ValueNone;
  const Move tt_move = found ? slot->move() : MoveNone;
  const bool pv_hit = found && slot->is_pv();

  if (!PvNode && found && slot->depth() >= tt_depth && tt_value != ValueNone &&
      (slot->bound() & (tt_value >= beta ? BoundLower : BoundUpper)))
    return tt_value;

  Value best_value, futility_base;
  if (f->in_check) {
    f->static_eval = ValueNone;
    best_value = futility_base = -ValueInfinite;
  } else {
    if (found) {
      f->static_eval = best_value = slot->eval();
      if (best_value == ValueNone)
        f->static_eval = best_value = Eval::evaluate_board(b, w, ctx.network());
      if (tt_value != ValueNone &&
          (slot->bound() & (tt_value > best_value ? BoundLower : BoundUpper)))
        best_value = tt_value;
    } else {
      f->static_eval = best_value = (f - 1)->current_move == MoveNull
                                        ? 2 * Eval::Tempo - (f - 1)->static_eval
                                        : Eval::evaluate_board(b, w, ctx.network());
    }
    // Stand pat.
    if (best_value >= beta) {
      if (!found)
        slot->store(key, value_to_slot(best_value, f->ply), false, BoundLower, DepthNone, MoveNone,
                    f->static_eval, ctx.table.age());
      return best_value;
    }
    if (PvNode && best_value > alpha) alpha = best_value;
    futility_base = best_value + QsFutilityMargin;
  }

  const PairRow* pair_rows[6] = {(f - 1)->pair_row, (f - 2)->pair_row, nullptr,
                                 (f - 4)->pair_row, nullptr,           (f - 6)->pair_row};
  MoveOrderer orderer(b, tt_move, depth, &w.quiet_history, &w.capture_history, pair_rows,
                      move_to((f - 1)->current_move));

  for (Move m; (m = orderer.pick(false)) != MoveNone;) {
    const bool checks = b.is_checking_move(m);
    const bool capture = is_capture_or_promotion(b, m);
    const Piece pc = b.moved_piece(m);
    const Square to = move_to(m);
    const int count = move_count + 1;

    // Futility: captures that cannot bring the score near alpha.
    if (best_value > -ValueTbWinInMaxPly - 1 && !checks && futility_base > -ValueKnownWin &&
        !(kind_of(pc) == Pawn && relative_rank_of(us, to) > QsAdvancedPawnRank)) {
      if (count > QsFutilityMoves) {
        move_count = count;
        continue;
      }
      const Value futility_value = futility_base + PieceValueTable[EndGame][b.piece_at(to)];
      if (futility_value <= alpha) {
        best_value = std::max(best_value, futility_value);
        move_count = count;
        continue;
      }
      if (futility_base <= alpha && !b.see_at_least(m, 1)) {
        best_value = std::max(best_value, futility_base);
        move_count = count;
        continue;
      }
    }
    if (best_value > -ValueTbWinInMaxPly - 1 && !b.see_at_least(m, 0)) {
      move_count = count;
      continue;
    }

    ctx.table.prefetch(b.predicted_key(m));
    if (!b.is_legal(m)) continue;
    move_count = count;
    f->current_move = m;
    f->pair_row = &w.pair_histories[f->in_check][capture][pc][to];

    if (!capture && best_value > -ValueTbWinInMaxPly - 1 && (*pair_rows[0])[pc][to] < 0 &&
        (*pair_rows[1])[pc][to] < 0)
      continue;

    BoardState st;
    b.play_move(m, st, checks);
    if (b.captured_piece()) w.prefetch_material(b);
    const Value value = -quiescence<Kind>(ctx, w, f + 1, -beta, -alpha, depth - 1);
    b.take_back(m);

    if (value > best_value) {
      best_value = value;
      if (value > alpha) {
        best_move = m;
        if constexpr (PvNode) update_pv(f->pv_line, m, (f + 1)->pv_line);
        if (PvNode && value < beta)
          alpha = value;
        else
          break;
      }
    }
  }

  if (f->in_check && best_value == -ValueInfinite) return mated_in(f->ply);

  const BoundKind bound = best_value >= beta                 ? BoundLower
                          : PvNode && best_value > old_alpha ? BoundExact
                                                             : BoundUpper;
  slot->store(key, value_to_slot(best_value, f->ply), pv_hit, bound, tt_depth, best_move,
              f->static_eval, ctx.table.age());
  return best_value;
}

template <NodeKind Kind>
Value alpha_beta(const SearchContext& ctx, Worker& w, PlyFrame* f, Value alpha, Value beta,
                 Depth depth, bool cut_node);

// What the transposition table holds for a node.
struct TableProbe {
  HashKey key;
  TtSlot* slot;  // the slot to store into, found or not
  bool found;
  Value value;  // ValueNone when not found
  Move move;
};

// Tablebases, right after a zeroing move: a win, draw or loss beyond the
// window ends the node, and is stored as if searched deeper. At PV nodes a
// bound that does not end it still limits the node's value, from below
// (best_value, alpha) or from above (max_value).
template <NodeKind Kind>
inline std::optional<Value> tablebase_cut(const SearchContext& ctx, Worker& w, const PlyFrame* f,
                                          const TableProbe& tt, Value& alpha, Value beta,
                                          Depth depth, Value& best_value, Value& max_value) {
  Board& b = w.root_board;
  const TbSearchSettings& tb = ctx.job.tablebases;
  if (!tb.cardinality) return std::nullopt;
  const int pieces = count_bits(b.occupancy());
  if (pieces > tb.cardinality || (pieces == tb.cardinality && depth < tb.probe_depth) ||
      b.rule50() != 0 || b.castling_rights())
    return std::nullopt;

  TbProbeStatus status;
  const int wdl = Tablebases::probe_wdl(ctx.tablebases, b, status);
  if (w.worker_index == 0) static_cast<MainWorker&>(w).check_countdown = 0;
  if (status == TbFailed) return std::nullopt;

  w.search.tb_hit_count.fetch_add(1, std::memory_order_relaxed);
  const int draw_score = tb.use_rule50 ? 1 : 0;
  Value value;
  BoundKind bound;
  if (wdl < -draw_score) {
    value = f->ply - ValueTbWin;
    bound = BoundUpper;
  } else if (wdl > draw_score) {
    value = ValueTbWin - f->ply;
    bound = BoundLower;
  } else {
    value = 2 * wdl * draw_score;
    bound = BoundExact;
  }
  if (bound == BoundExact || (bound == BoundLower ? value >= beta : value <= alpha)) {
    tt.slot->store(tt.key, value_to_slot(value, f->ply), f->tt_pv, bound,
                   std::min(MaxPly - 1, depth + TbStoreDepthBonus), MoveNone, ValueNone,
                   ctx.table.age());
    return value;
  }
  if constexpr (Kind == Pv) {
    if (bound == BoundLower) {
      best_value = value;
      alpha = std::max(alpha, value);
    } else {
      max_value = value;
    }
  }
  return std::nullopt;
}

// Null move: if the side to move can pass and still beat beta, some real move
// will most likely beat it too. Not right after another null move, nor for a
// side with only pawns (where zugzwang is common), nor for the side whose
// verification search runs below. Returns the value to cut the node with.
inline std::optional<Value> null_move_cut(const SearchContext& ctx, Worker& w, PlyFrame* f,
                                          Value eval, Value beta, Depth depth, bool improving,
                                          bool cut_node) {
  Board& b = w.root_board;
  const Color us = b.side_to_move();
  const bool allowed = (f - 1)->current_move != MoveNull &&
                       (f - 1)->stat_score < NullMoveMaxParentStat && eval >= beta &&
                       eval >= f->static_eval &&
                       f->static_eval >= beta - null_move_margin(depth, improving, f->tt_pv) &&
                       !f->excluded_move && b.non_pawn_material(us) &&
                       (f->ply >= w.search.null_verify_ply || us != w.search.null_verify_side);
  if (!allowed) return std::nullopt;

  const Depth r = null_move_reduction(depth, eval, beta);
  f->current_move = MoveNull;
  f->pair_row = w.sentinel_row();
  ctx.table.prefetch(b.key() ^ Zobrist.side);
  BoardState st;
  b.play_null(st);
  Value null_value = -alpha_beta<NonPv>(ctx, w, f + 1, -beta, -beta + 1, depth - r, !cut_node);
  b.take_back_null();
  if (null_value < beta) return std::nullopt;

  if (null_value >= ValueTbWinInMaxPly + 1) null_value = beta;  // no unproven mates
  if (w.search.null_verify_ply || (std::abs(beta) < ValueKnownWin && depth < NullVerifyMinDepth))
    return null_value;
  // Deep: verify without null moves for this side, against zugzwang.
  w.search.null_verify_ply = f->ply + 3 * (depth - r) / 4;
  w.search.null_verify_side = us;
  const Value v = alpha_beta<NonPv>(ctx, w, f, beta - 1, beta, depth - r, false);
  w.search.null_verify_ply = 0;
  if (v >= beta) return null_value;
  return std::nullopt;
}

// ProbCut: a capture that beats beta by a margin in a shallower search will
// most likely beat beta at full depth. Returns the value to cut the node with.
inline std::optional<Value> probcut(const SearchContext& ctx, Worker& w, PlyFrame* f,
                                    const TableProbe& tt, Value beta, Depth depth, bool improving,
                                    bool cut_node) {
  Board& b = w.root_board;
  if (depth < ProbCutMinDepth || std::abs(beta) > ValueTbWinInMaxPly) return std::nullopt;
  const Value prob_beta = probcut_beta(beta, improving);
  // A table entry deep enough to answer for the shallower search.
  auto table_answers = [&] {
    return tt.found && tt.slot->depth() >= depth - ProbCutTtReduction && tt.value != ValueNone;
  };
  if (table_answers()) {
    if (tt.value < prob_beta) return std::nullopt;
    if (tt.move && is_capture_or_promotion(b, tt.move)) return prob_beta;
  }

  MoveOrderer orderer(b, tt.move, prob_beta - f->static_eval, &w.capture_history);
  const bool saved_pv = f->tt_pv;
  f->tt_pv = false;
  const int max_moves = ProbCutMoves + ProbCutCutNodeMoves * cut_node;
  int count = 0;
  for (Move m; (m = orderer.pick(false)) != MoveNone && count < max_moves;) {
    if (m == f->excluded_move || !b.is_legal(m)) continue;
    f->current_move = m;
    f->pair_row = &w.pair_histories[f->in_check][1][b.moved_piece(m)][move_to(m)];
    BoardState st;
    b.play_move(m, st, b.is_checking_move(m));
    if (b.captured_piece()) w.prefetch_material(b);
    // The quiescence search first: most captures fail there, cheaply.
    Value value = -quiescence<NonPv>(ctx, w, f + 1, -prob_beta, -prob_beta + 1, DepthQsChecks);
    if (value >= prob_beta)
      value = -alpha_beta<NonPv>(ctx, w, f + 1, -prob_beta, -prob_beta + 1,
                                 depth - ProbCutReduction, !cut_node);
    b.take_back(m);
    ++count;
    if (value >= prob_beta) {
      // The child searches may have replaced the slot's entry.
      if (!table_answers())
        tt.slot->store(tt.key, value_to_slot(value, f->ply), saved_pv, BoundLower,
                       depth - ProbCutTtReduction, m, f->static_eval, ctx.table.age());
      return value;
    }
  }
  f->tt_pv = saved_pv;
  return std::nullopt;
}

// The outcome of the singular test of the table move.
struct Singularity {
  int extension = 0;
  std::optional<Value> cut;  // the node's value when it can stop here
};

// Singular extension: the table move gets a ply more when the node searched
// without it, to half depth and against a lowered beta, fails low. If instead
// other moves beat beta as well, the node is cut at once (multi-cut).
inline Singularity singular_test(const SearchContext& ctx, Worker& w, PlyFrame* f, Move tt_move,
                                 Value tt_value, Value s_beta, Depth s_depth, Value beta,
                                 Depth depth, bool cut_node) {
  f->excluded_move = tt_move;
  Value v = alpha_beta<NonPv>(ctx, w, f, s_beta - 1, s_beta, s_depth, cut_node);
  f->excluded_move = MoveNone;
  if (v < s_beta) return {1, std::nullopt};
  if (s_beta >= beta) return {0, s_beta};  // several moves beat beta
  if (tt_value >= beta) {
    f->excluded_move = tt_move;
    v = alpha_beta<NonPv>(ctx, w, f, beta - 1, beta, multi_cut_depth(depth), cut_node);
    f->excluded_move = MoveNone;
    if (v >= beta) return {0, beta};
  }
  return {};
}

#include "search/move_loop.h"

template <NodeKind Kind>
Value alpha_beta(const SearchContext& ctx, Worker& w, PlyFrame* f, Value alpha, Value beta,
                 Depth depth, bool cut_node) {
  Board& b = w.root_board;
  constexpr bool PvNode = Kind == Pv;
  const bool root = PvNode && f->ply == 0;

  // Repetition ahead: a reversible move can return to an earlier position, so
  // the side to move can claim at least a draw.
  if (!root && b.rule50() >= UpcomingRepetitionMinRule50 && alpha < ValueDraw &&
      b.has_upcoming_repetition(f->ply)) {
    alpha = draw_value(w);
    if (alpha >= beta) return alpha;
  }

  if (depth <= 0) return quiescence<Kind>(ctx, w, f, alpha, beta, DepthQsChecks);

  const Depth entry_depth = depth;
  f->in_check = b.in_check();
  f->move_count = 0;
  const bool prior_capture = b.captured_piece() != NoPiece;
  const Color us = b.side_to_move();
  Value best_value = -ValueInfinite, max_value = ValueInfinite;

  if (w.worker_index == 0) {
    MainWorker& main = static_cast<MainWorker&>(w);
    if (--main.check_countdown <= 0) main.poll_clock(ctx);
  }

  if (PvNode && f->ply >= w.search.max_ply_reached) w.search.max_ply_reached = f->ply + 1;

  // Stopped, drawn, or at the ply limit.
  if (!root) {
    if (stop_requested(ctx, w) || b.is_rule_draw(f->ply) || f->ply >= MaxPly)
      return f->ply >= MaxPly && !f->in_check ? Eval::evaluate_board(b, w, ctx.network())
                                              : draw_value(w);
    // Mate distance pruning: no line from here can beat a shorter mate.
    alpha = std::max(mated_in(f->ply), alpha);
    beta = std::min(mate_in(f->ply + 1), beta);
    if (alpha >= beta) return alpha;
  }

  (f + 1)->ply = f->ply + 1;
  (f + 1)->tt_pv = false;
  (f + 1)->excluded_move = MoveNone;
  (f + 2)->killers[0] = (f + 2)->killers[1] = MoveNone;
  (f + 2)->stat_score = 0;
  const Square prev_square = move_to((f - 1)->current_move);

  // Transposition table. A node searched without one move (the singular
  // test) has an entry of its own.
  const Move excluded = f->excluded_move;
  const HashKey key = b.lookup_key() ^ (excluded ? mix_key(static_cast<HashKey>(excluded)) : 0);
  bool found;
  TtSlot* slot = ctx.table.lookup(key, found);
  f->tt_hit = found;
  const Value tt_value = found ? value_from_slot(slot->value(), f->ply, b.rule50()) : ValueNone;
  const Move tt_move = root    ? w.search.root_candidates[w.search.current_pv_slot].pv[0]
                       : found ? slot->move()
                               : MoveNone;
  const TableProbe tt{key, slot, found, tt_value, tt_move};
  if (!excluded) f->tt_pv = PvNode || (found && slot->is_pv());

  // Early-ply history: the move that led to a deep PV node near the root.
  if (f->tt_pv && depth >= EarlyPlyMinDepth && f->ply <= EarlyPlyMaxPly && !prior_capture &&
      is_real_move((f - 1)->current_move))
    apply_bonus(w.early_ply_history[f->ply - 1][from_to((f - 1)->current_move)],
                depth_bonus(depth - EarlyPlyDepthOffset), EarlyPlyDivisor);

  w.search.tt_hit_ratio =
      ((w.search.tt_hit_ratio * ((1 << TtHitRatioShift) - 1)) >> TtHitRatioShift) +
      (found ? TtHitWeight : 0);

  // Table cut-off, with the history updates the stored move earns.
  if (!PvNode && found && slot->depth() >= depth && tt_value != ValueNone &&
      (slot->bound() & (tt_value >= beta ? BoundLower : BoundUpper))) {
    if (tt_move) {
      if (tt_value >= beta) {
        if (!is_capture_or_promotion(b, tt_move))
          reward_quiet_move(w, b, f, tt_move, depth_bonus(depth), depth);
        if ((f - 1)->move_count <= 2 && !prior_capture)
          reward_pair_rows(f - 1, b.piece_at(prev_square), prev_square, -depth_bonus(depth + 1));
      } else if (!is_capture_or_promotion(b, tt_move)) {
        const int penalty = -depth_bonus(depth);
        apply_bonus(w.quiet_history[us][from_to(tt_move)], penalty, QuietDivisor);
        reward_pair_rows(f, b.moved_piece(tt_move), move_to(tt_move), penalty);
      }
    }
    // Near the 50-move limit a stored value may no longer hold.
    if (b.rule50() < TtCutoffRule50Limit) return tt_value;
  }

  if (!root)
    if (const auto v =
            tablebase_cut<Kind>(ctx, w, f, tt, alpha, beta, depth, best_value, max_value))
      return *v;

  // Static evaluation, and what can be decided from it before any move.
  Value eval = ValueNone;
  bool improving = false;
  if (f->in_check) {
    f->static_eval = ValueNone;
  } else {
    if (found) {
      f->static_eval = eval = slot->eval();
      if (eval == ValueNone) f->static_eval = eval = Eval::evaluate_board(b, w, ctx.network());
      if (eval == ValueDraw) eval = draw_value(w);
      if (!PvNode && tt_value != ValueNone &&
          (slot->bound() & (tt_value > eval ? BoundLower : BoundUpper)))
        eval = tt_value;
    } else {
      // After a null move only the side to move and so the tempo changed.
      if ((f - 1)->current_move == MoveNull)
        f->static_eval = eval = 2 * Eval::Tempo - (f - 1)->static_eval;
      else
        f->static_eval = eval = Eval::evaluate_board(b, w, ctx.network());
      slot->store(key, ValueNone, f->tt_pv, BoundNone, DepthNone, MoveNone, eval, ctx.table.age());
    }

    // Evaluation history: a quiet move that left the opponent worse off than
    // expected was good.
    if (is_real_move((f - 1)->current_move) && !(f - 1)->in_check && !prior_capture) {
      const int bonus = std::clamp(
          -EvalHistoryPerDepth * depth * ((f - 1)->static_eval + f->static_eval - 2 * Eval::Tempo),
          -EvalHistoryLimit, EvalHistoryLimit);
      apply_bonus(w.quiet_history[opposite(us)][from_to((f - 1)->current_move)], bonus,
                  QuietDivisor);
    }

    improving = (f - 2)->static_eval != ValueNone
                    ? f->static_eval > (f - 2)->static_eval
                    : (f - 4)->static_eval == ValueNone || f->static_eval > (f - 4)->static_eval;

    if constexpr (!PvNode) {
      // Futility at the child: so far above beta that the opponent is
      // unlikely to come back.
      if (depth <= FutilityChildMaxDepth &&
          eval - futility_child_margin(depth, improving) >= beta && eval < ValueKnownWin)
        return eval;
      if (const auto v = null_move_cut(ctx, w, f, eval, beta, depth, improving, cut_node))
        return *v;
      if (const auto v = probcut(ctx, w, f, tt, beta, depth, improving, cut_node)) return *v;
    }

    // Internal iterative reduction: without a table move a deep PV node is
    // searched shallower first.
    if (PvNode && depth >= IirMinDepth && !tt_move) depth -= IirReduction;
  }

  // The moves loop.
  const PairRow* pair_rows[6] = {(f - 1)->pair_row, (f - 2)->pair_row, nullptr,
                                 (f - 4)->pair_row, nullptr,           (f - 6)->pair_row};
  const Move counter = w.counter_moves[b.piece_at(prev_square)][prev_square];
  MoveOrderer orderer(b, tt_move, depth, &w.quiet_history, &w.early_ply_history, &w.capture_history,
                      pair_rows, counter, f->killers, f->ply);
  const bool tt_capture = tt_move && is_capture_or_promotion(b, tt_move);
  bool other_worker;
  ClaimGuard claim(ctx, w, key, f->ply, other_worker);
  const bool former_pv = !PvNode && f->tt_pv;
  const LoopFacts node{pair_rows, us,        root,       improving,
                       cut_node,  former_pv, tt_capture, other_worker};
  LoopOutcome out;  // default-initialised: the move lists are filled as moves are tried
  out.best_value = best_value;
  if (const auto v = search_moves<Kind>(ctx, w, f, node, tt, orderer, alpha, beta, depth,
                                        root ? depth : entry_depth + 1, out))
    return *v;
  best_value = out.best_value;
  const Move best_move = out.best_move;
  const int move_count = out.move_count;

  // Completion: mate or stalemate, history rewards, the table entry.
  if (!move_count)
    best_value = excluded ? alpha : f->in_check ? mated_in(f->ply) : ValueDraw;
  else if (best_move)
    record_best_move(w, b, f, best_move, best_value, beta, prev_square, out.quiets_tried,
                     out.quiet_count, out.captures_tried, out.capture_count, depth);
  else if ((depth >= PriorRewardMinDepth || PvNode) && !prior_capture)
    reward_pair_rows(f - 1, b.piece_at(prev_square), prev_square, depth_bonus(depth));

  if (PvNode) best_value = std::min(best_value, max_value);

  if (best_value <= alpha)
    f->tt_pv = f->tt_pv || ((f - 1)->tt_pv && depth > TtPvFollowMinDepth);
  else if (depth > TtPvFollowMinDepth)
    f->tt_pv = f->tt_pv && (f + 1)->tt_pv;

  if (!excluded && !(root && w.search.current_pv_slot)) {
    const BoundKind bound = best_value >= beta    ? BoundLower
                            : PvNode && best_move ? BoundExact
                                                  : BoundUpper;
    slot->store(key, value_to_slot(best_value, f->ply), f->tt_pv, bound, depth, best_move,
                f->static_eval, ctx.table.age());
  }
  return best_value;
}

}  // namespace

namespace Search {

Value search_root(const SearchContext& ctx, Worker& w, PlyFrame* root_frame, Value alpha,
                  Value beta, Depth depth) {
  return alpha_beta<Pv>(ctx, w, root_frame, alpha, beta, depth, false);
}

}  // namespace Search
