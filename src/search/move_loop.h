// The moves loop of alpha_beta: which moves a node tries, how deep, and what
// each result does to the node's window and best move. A part of search.cpp,
// included there alone, inside its internal namespace and after the parts of
// a node it calls, so that it stays inline in the recursion.

// What the moves loop of a node knows before it starts.
struct LoopFacts {
  const PairRow** pair_rows;  // of the moves 1, 2, 4 and 6 plies back (3 and 5 unused)
  Color us;
  bool root, improving, cut_node, former_pv, tt_capture, other_worker;
};

// One move of the loop, before it is made.
struct MoveFacts {
  Move move;
  Square from, to;
  Piece piece, victim;
  bool capture, gives_check;
};

// Late-move reductions: the plies a late move is searched less, from the
// table's base by move number and depth, adjusted by what makes the move
// more or less promising. Sets the node's stat score for quiet moves.
template <NodeKind Kind>
inline int reduction_amount(const SearchContext& ctx, const Worker& w, const Board& b, PlyFrame* f,
                            const LoopFacts& node, const MoveFacts& mv, Depth depth, Value alpha,
                            int move_count, bool move_count_pruning, bool singular_quiet_lmr,
                            bool likely_fail_low) {
  constexpr bool PvNode = Kind == Pv;
  int r = late_move_reduction(ctx.reductions, node.improving, depth, move_count);
  if (w.search.tt_hit_ratio > LmrHighTtHitRatio) --r;
  if (node.other_worker) ++r;
  if (f->tt_pv && !likely_fail_low) r -= LmrTtPvBonus;
  if ((node.root || !PvNode) && w.search.root_iteration > LmrStableIteration &&
      w.search.best_change_count.load(std::memory_order_relaxed) <= LmrStableBestChanges)
    ++r;
  if (move_count_pruning && !node.former_pv) ++r;
  if ((f - 1)->move_count > LmrParentMoveCount) --r;
  if (singular_quiet_lmr) --r;

  if (mv.capture) {
    if (!mv.gives_check &&
        f->static_eval + PieceValueTable[EndGame][mv.victim] + LmrCaptureFutilityPerDepth * depth <=
            alpha)
      ++r;
    return r;
  }

  const Piece pc = mv.piece;
  const Square to = mv.to;
  const PairRow* const* rows = node.pair_rows;
  if (node.tt_capture) ++r;
  if (node.root)
    r += w.search.fail_high_streak * w.search.fail_high_streak * move_count / LmrFailHighDivisor;
  if (node.cut_node)
    r += LmrCutNodeReduction;
  else if (move_kind(mv.move) == NormalMove && !b.see_at_least(make_move(to, mv.from), 0))
    r -= LmrEscapeBonus + f->tt_pv - (kind_of(pc) == Pawn);  // the move escapes a capture
  const int quiet = w.quiet_history[node.us][from_to(mv.move)];
  f->stat_score =
      quiet + (*rows[0])[pc][to] + (*rows[1])[pc][to] + (*rows[3])[pc][to] - StatScoreOffset;
  if (f->stat_score >= StatScoreGood && (f - 1)->stat_score < StatScoreParentBad)
    --r;
  else if (f->stat_score < StatScoreBad && (f - 1)->stat_score >= StatScoreParentGood)
    ++r;
  if (f->in_check)
    r -= (quiet + (*rows[0])[pc][to] - InCheckHistoryOffset) / InCheckHistoryPerPly;
  else
    r -= f->stat_score / StatScorePerPly;
  return r;
}

// Pruning at shallow depth: whether a move is dropped without being made. A
// capture or check that loses material by exchange (or, at the shallowest
// depths, has a poor history) goes, and so does a quiet move with poor pair
// histories, one that cannot bring the static evaluation near alpha, or one
// that loses material by exchange.
inline bool prune_unmade(const SearchContext& ctx, const Worker& w, const Board& b,
                         const PlyFrame* f, const LoopFacts& node, const MoveFacts& mv, Depth depth,
                         Depth new_depth, Value alpha, int move_count) {
  const Piece pc = mv.piece;
  const Square to = mv.to;
  const int lmr_depth = std::max(
      new_depth - late_move_reduction(ctx.reductions, node.improving, depth, move_count), 0);
  if (mv.capture || mv.gives_check) {
    if (!mv.gives_check && lmr_depth == 0 && w.capture_history[pc][to][kind_of(mv.victim)] < 0)
      return true;
    return !b.see_at_least(mv.move, capture_see_margin(depth));
  }
  const PairRow* const* rows = node.pair_rows;
  const int row1 = (*rows[0])[pc][to], row2 = (*rows[1])[pc][to];
  const int limit = (f - 1)->stat_score > 0 || (f - 1)->move_count == 1
                        ? PairHistoryPruneLmrDepthGood
                        : PairHistoryPruneLmrDepth;
  if (lmr_depth <= limit && row1 < 0 && row2 < 0) return true;
  if (lmr_depth <= QuietFutilityMaxLmrDepth && !f->in_check &&
      f->static_eval + quiet_futility_margin(lmr_depth) <= alpha &&
      row1 + row2 + (*rows[3])[pc][to] + (*rows[5])[pc][to] / 3 < QuietFutilityHistoryLimit)
    return true;
  return !b.see_at_least(mv.move, quiet_see_margin(lmr_depth));
}

// The root's bookkeeping. Only the moves of the current group of lines are
// searched there.
inline bool in_current_lines(const WorkerSearch& s, Move m) {
  const auto first = s.root_candidates.begin() + static_cast<std::ptrdiff_t>(s.current_pv_slot);
  const auto last = s.root_candidates.begin() + static_cast<std::ptrdiff_t>(s.pv_group_end);
  return std::find(first, last, m) != last;
}

// The move the main worker is searching at the root, once a search has run
// long enough for the interface to want to know.
inline void report_current_move(const SearchContext& ctx, const Worker& w, const Board& b, Move m,
                                Depth depth, int move_count) {
  if (w.worker_index != 0 || ctx.job.budget.elapsed(ctx.pool.total_nodes()) <= ReportDelayMs)
    return;
  ctx.reporter().current_move(depth, m, move_count + static_cast<int>(w.search.current_pv_slot),
                              b.chess960());
}

// A root move searched to its end: the first one and any that beat alpha get
// their score and line (a later one that does is a change of best move), the
// others sort behind every searched candidate.
inline void update_root_candidate(WorkerSearch& s, const PlyFrame* f, Move m, Value value,
                                  Value alpha, int move_count) {
  RootCandidate& rc = *std::find(s.root_candidates.begin(), s.root_candidates.end(), m);
  if (move_count == 1 || value > alpha) {
    rc.score = value;
    rc.sel_depth = s.max_ply_reached;
    rc.pv.resize(1);
    for (const Move* p = (f + 1)->pv_line; p && *p != MoveNone; ++p) rc.pv.push_back(*p);
    if (move_count > 1) s.best_change_count.fetch_add(1, std::memory_order_relaxed);
  } else {
    rc.score = -ValueInfinite;
  }
}

// What the moves loop leaves for the node's completion.
struct LoopOutcome {
  Value best_value;  // in: the bound the node had before any move
  Move best_move = MoveNone;
  int move_count = 0, quiet_count = 0, capture_count = 0;
  Move quiets_tried[QuietsTriedCapacity], captures_tried[CapturesTriedCapacity];
};

// Searches the node's moves; a value when the node ends inside the loop (a
// singular test's cut, or a stop), else nothing and the outcome is filled.
template <NodeKind Kind>
[[gnu::always_inline]] inline std::optional<Value> search_moves(
    const SearchContext& ctx, Worker& w, PlyFrame* f, const LoopFacts& node, const TableProbe& tt,
    MoveOrderer& orderer, Value& alpha, Value beta, Depth depth, Depth max_next_depth,
    LoopOutcome& out) {
  Board& b = w.root_board;
  constexpr bool PvNode = Kind == Pv;
  const bool root = node.root, cut_node = node.cut_node, improving = node.improving;
  const bool tt_capture = node.tt_capture;
  const Color us = node.us;
  TtSlot* const slot = tt.slot;
  const Value tt_value = tt.value;
  const Move tt_move = tt.move, excluded = f->excluded_move;
  const Value s_beta = singular_beta(tt_value, node.former_pv, depth);
  const Depth s_depth = singular_depth(depth, node.former_pv);
  bool skip_quiets = false, move_count_pruning = false, singular_quiet_lmr = false;
  Move pv[MaxPly + 1];
  Value& best_value = out.best_value;
  Move& best_move = out.best_move;
  int& move_count = out.move_count;
  int& quiet_count = out.quiet_count;
  int& capture_count = out.capture_count;
  Move* const quiets_tried = out.quiets_tried;
  Move* const captures_tried = out.captures_tried;

  for (Move m; (m = orderer.pick(skip_quiets)) != MoveNone;) {
    if (m == excluded) continue;
    if (root ? !in_current_lines(w.search, m) : !b.is_legal(m)) continue;
    f->move_count = ++move_count;
    if (root) report_current_move(ctx, w, b, m, depth, move_count);

    if constexpr (PvNode) (f + 1)->pv_line = nullptr;
    const bool capture = is_capture_or_promotion(b, m);
    const Square from = move_from(m), to = move_to(m);
    const Piece pc = b.moved_piece(m);
    const Piece victim = b.piece_at(to);
    const bool gives_check = b.is_checking_move(m);
    const MoveFacts mv{m, from, to, pc, victim, capture, gives_check};
    int new_depth = depth - 1, extension = 0;
    const bool likely_fail_low =
        PvNode && tt_move && (slot->bound() & BoundUpper) &&
        tt_value < alpha + LikelyFailLowMargin + LikelyFailLowPerDepth * depth &&
        slot->depth() >= depth;

    if (!root && b.non_pawn_material(us) && best_value > -ValueTbWinInMaxPly - 1) {
      move_count_pruning = move_count >= move_count_limit(improving, depth);
      skip_quiets = move_count_pruning;
      if (prune_unmade(ctx, w, b, f, node, mv, depth, new_depth, alpha, move_count)) continue;
    }

    // Extensions: a singular table move, a safe check, or a capture into a
    // thin endgame.
    if (!root && depth >= SingularMinDepth && m == tt_move && !excluded &&
        std::abs(tt_value) < ValueKnownWin && (slot->bound() & BoundLower) &&
        slot->depth() >= depth - SingularTtReduction) {
      const Singularity singular =
          singular_test(ctx, w, f, m, tt_value, s_beta, s_depth, beta, depth, cut_node);
      if (singular.cut) return *singular.cut;
      extension = singular.extension;
      if (extension) singular_quiet_lmr = !tt_capture;
    } else if (gives_check &&
               ((b.blockers(opposite(us)) & SquareBit[from]) || b.see_at_least(m, 0))) {
      extension = 1;
    } else if (PieceValueTable[EndGame][b.captured_piece()] > LateCaptureMinVictim &&
               b.non_pawn_material() <= LateCaptureMaxMaterial) {
      extension = 1;
    }
    new_depth += extension;

    // Make the move.
    ctx.table.prefetch(b.predicted_key(m));
    f->current_move = m;
    f->pair_row = &w.pair_histories[f->in_check][capture][pc][to];
    BoardState st;
    b.play_move(m, st, gives_check);
    if (b.captured_piece()) w.prefetch_material(b);

    // Late moves are probably worse: search them shallower with a zero window
    // first, and again at full depth only if they beat alpha.
    Value value = -ValueInfinite;
    if (depth >= LmrMinDepth && move_count > 1 + 2 * root &&
        (!capture || move_count_pruning ||
         f->static_eval + PieceValueTable[EndGame][victim] <= alpha || cut_node ||
         (!PvNode && !f->tt_pv &&
          w.capture_history[pc][to][kind_of(victim)] < LmrCaptureHistoryLimit) ||
         w.search.tt_hit_ratio < LmrLowTtHitRatio)) {
      const int r = reduction_amount<Kind>(ctx, w, b, f, node, mv, depth, alpha, move_count,
                                           move_count_pruning, singular_quiet_lmr, likely_fail_low);
      const int d = std::clamp(new_depth - r, 1, new_depth);
      value = -alpha_beta<NonPv>(ctx, w, f + 1, -(alpha + 1), -alpha, d, true);
      if (value > alpha && d != new_depth) {
        value = -alpha_beta<NonPv>(ctx, w, f + 1, -(alpha + 1), -alpha, new_depth, !cut_node);
        if (!capture) {
          const int bonus = value > alpha ? depth_bonus(new_depth) : -depth_bonus(new_depth);
          reward_pair_rows(f, pc, to, bonus);
        }
      }
    } else if (!PvNode || move_count > 1) {
      value = -alpha_beta<NonPv>(ctx, w, f + 1, -(alpha + 1), -alpha, new_depth, !cut_node);
    }

    // Full window for the first move and for moves that beat alpha.
    if (PvNode && (move_count == 1 || (value > alpha && (root || value < beta)))) {
      pv[0] = MoveNone;
      (f + 1)->pv_line = pv;
      value =
          -alpha_beta<Pv>(ctx, w, f + 1, -beta, -alpha, std::min(new_depth, max_next_depth), false);
    }

    b.take_back(m);
    if (stop_requested(ctx, w)) return ValueZero;

    if (root) update_root_candidate(w.search, f, m, value, alpha, move_count);

    if (value > best_value) {
      best_value = value;
      if (value > alpha) {
        best_move = m;
        if (PvNode && !root) update_pv(f->pv_line, m, (f + 1)->pv_line);
        if (PvNode && value < beta) {
          alpha = value;
        } else {
          f->stat_score = 0;
          break;
        }
      }
    }
    if (m != best_move) {
      if (capture && capture_count < CapturesTriedCapacity)
        captures_tried[capture_count++] = m;
      else if (!capture && quiet_count < QuietsTriedCapacity)
        quiets_tried[quiet_count++] = m;
    }
  }

  return std::nullopt;
}
