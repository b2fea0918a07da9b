// Iterative deepening with aspiration windows and several lines, the strength
// handicap and the final "bestmove". What the clock decides is the budget's
// (time_budget.cpp); the main worker asks it after every iteration.
#include "search/iterative_deepening.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "base/clock.h"
#include "base/rng.h"
#include "base/text.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "search/search.h"
#include "search/search_constants.h"
#include "search/transposition.h"
#include "search/worker_pool.h"

namespace {

// Playing below full strength: from some iteration on, a random move among
// the best lines is chosen, the weaker the level the further from the best.
struct SkillHandicap {
  // Each worker builds its own handicap, and the level then stays fixed for the search. The | 1
  // keeps the seed from being zero, a state an xorshift generator never leaves.
  explicit SkillHandicap(const SearchSettings& s) {
    XorShiftRng rng(static_cast<std::uint64_t>(now_ms()) | 1);
    level = Search::skill_level(s.limit_strength, s.elo, s.skill_level, rng.next());
  }
  bool enabled() const { return level < 20; }

  // `rng`: the main worker's, kept from search to search.
  Move pick_weaker(const RootCandidates& candidates, std::size_t lines, XorShiftRng& rng) {
    // Needs at least one line, best first. The spread, which scales the random part, is the gap
    // between the best and last line, at most a pawn.
    const Value top = candidates[0].score;
    const int spread = std::min(top - candidates[lines - 1].score, PawnValueMg);
    const int weakness = 120 - 2 * level;
    Value best = -ValueInfinite;
    for (std::size_t i = 0; i < lines; ++i) {
      // A fixed part that favours worse moves, plus a random part, over 128. At level 0 weakness
      // is 120: with a spread of 50, a move 50 behind that draws 100 gets (6000 + 5000) >> 7 = 85
      // and ends 35 above the top score.
      const int push = (weakness * (top - candidates[i].score) +
                        spread * static_cast<int>((rng.next() & 0xFFFFFFFFu) %
                                                  static_cast<unsigned>(weakness))) >>
                       7;
      if (candidates[i].score + push >= best) {
        best = candidates[i].score + push;
        chosen_move = candidates[i].pv[0];
      }
    }
    return chosen_move;
  }

  int level;
  // MoveNone until a pick is made, which is how the end of the search knows whether one is still
  // due.
  Move chosen_move = MoveNone;
};

// The score is from White's side, so Black's contempt is negated; the second component gets half.
TaperedScore contempt_for(int ct, Color us) {
  const TaperedScore s = make_score(ct, ct / 2);
  return us == White ? s : -s;
}

// Extends a one-move pv with the reply the table remembers, for "ponder".
bool fetch_ponder_move(const TranspositionTable& table, RootCandidate& c, Board& b) {
  if (c.pv[0] == MoveNone) return false;
  BoardState st;
  b.play_move(c.pv[0], st);
  bool found;
  const TtSlot* slot = table.lookup(b.lookup_key(), found);
  if (found) {
    // The table's move may belong to another position with a matching key, so it counts only if it
    // is legal here.
    const Move reply = slot->move();
    if (LegalMoveList(b).contains(reply)) c.pv.push_back(reply);
  }
  b.take_back(c.pv[0]);
  return c.pv.size() > 1;
}

}  // namespace

// The rating that a fractional level f plays at, fitted to games at 10+0.1
// against Debian's engines on the computer-chess blitz scale
// (docs/strength.md): 1541.4 + 143.58 f - 3.412 f^2, rising up to level 21.
// This inverts it. Level 0 plays about 1541, hence the range's 1550. A level
// decides at a fixed depth, so it changes little at longer time controls,
// where its opponents grow stronger.
double Search::elo_level(int elo) {
  constexpr double a = 1541.4, b = 143.58, c = -3.412;
  const double e = std::clamp(elo, MinElo, MaxElo);
  // The root on the rising side of the curve, since c is negative: 2000 gives about 3.48. The
  // curve peaks near 3052, and MaxElo must stay below that or the square root gets a negative
  // argument.
  return std::max(0.0, (-b + std::sqrt(b * b - 4 * c * (a - e))) / (2 * c));
}

int Search::skill_level(bool limit_strength, int elo, int skill_option, std::uint64_t random) {
  const double f = limit_strength ? elo_level(elo) : static_cast<double>(skill_option);
  // The fraction is the chance of rounding up: 3.25 gives 256, which exceeds 256 of the 1024
  // possible draws, so level 4 comes up a quarter of the time. A whole level never changes.
  const int whole = static_cast<int>(f);
  return (f - whole) * 1024 > static_cast<double>((random & 0xFFFFFFFFu) % 1024) ? whole + 1
                                                                                 : whole;
}

void Search::iterative_deepening(const SearchContext& ctx, Worker& w) {
  WorkerSearch& s = w.search;
  WorkerPool& pool = ctx.pool;
  const SearchJob& job = ctx.job;
  PlyFrame stack[FrameCount] = {};
  PlyFrame* const root = stack + FramesBeforeRoot;
  Move pv[MaxPly + 1];
  // Nodes near the root read the pair rows of moves up to six plies back. No move was made there,
  // so these frames need a valid row in place of the null pointer.
  for (PlyFrame* f = stack; f < root; ++f) f->pair_row = w.sentinel_row();
  root->pv_line = pv;

  MainWorker* const main = w.worker_index == 0 ? static_cast<MainWorker*>(&w) : nullptr;
  Value best_value = -ValueInfinite, alpha = -ValueInfinite, beta = ValueInfinite,
        delta = -ValueInfinite;
  Move last_best_move = MoveNone;
  int last_best_move_depth = 0;
  double time_reduction = 1.0, best_move_changes = 0;
  int score_index = 0, re_searches = 0;

  // A ring of the last four iterations' scores, first filled with the previous search's score;
  // ValueInfinite marks that there is none.
  if (main)
    for (Value& v : main->recent_scores)
      v = main->last_best_score == ValueInfinite ? ValueZero : main->last_best_score;

  w.shift_early_ply_history();

  std::size_t lines = static_cast<std::size_t>(std::max(job.settings.multi_pv, 1));
  SkillHandicap skill(job.settings);
  // The handicap needs several scored lines to choose from, even when one was asked for.
  if (skill.enabled()) lines = std::max<std::size_t>(lines, 4);
  lines = std::min(lines, s.root_candidates.size());
  s.tt_hit_ratio = Search::TtHitRatioOne / 2;

  // Contempt: avoid draws against presumably weaker opponents.
  const Color us = w.root_board.side_to_move();
  int ct = job.settings.contempt * PawnValueEg / 100;
  // In analysis the option can tie contempt to a colour. With "White" and Black to move, ct is
  // negated here and again in contempt_for, so it still favours White.
  if (job.limits.infinite || job.settings.analyse_mode) {
    const std::string& side = job.settings.analysis_contempt;
    if (equal_ignoring_case(side, "Off"))
      ct = 0;
    else if ((equal_ignoring_case(side, "White") && us == Black) ||
             (equal_ignoring_case(side, "Black") && us == White))
      ct = -ct;
  }
  w.contempt = contempt_for(ct, us);

  // Only the main worker checks the depth limit; the helpers run on until the pool is stopped.
  while (++s.root_iteration < MaxPly && !stop_requested(ctx, w) &&
         !(main && job.limits.depth_limit && s.root_iteration > job.limits.depth_limit)) {
    // Older changes of best move fade: four in one iteration count as two in the next, then one.
    if (main) best_move_changes *= 0.5;
    // Saved before searching, because a root move that fails to beat alpha has its score
    // overwritten with -ValueInfinite.
    for (RootCandidate& c : s.root_candidates) c.previous_score = c.score;
    std::size_t group_start = 0;
    s.pv_group_end = 0;
    // Each iteration begun while deepen is off adds one to the plies held back for the rest of the
    // search: iteration 12 with one such repeat searches depth 11 again.
    if (!pool.deepen) ++re_searches;

    for (s.current_pv_slot = 0; s.current_pv_slot < lines && !stop_requested(ctx, w);
         ++s.current_pv_slot) {
      // Lines are searched in groups of equal tb_rank, which must lie side by side. Ranks 5, 5, 3
      // give the groups 0 to 1 and 2 alone, and no move is compared across groups.
      if (s.current_pv_slot == s.pv_group_end) {
        group_start = s.pv_group_end;
        for (++s.pv_group_end;
             s.pv_group_end < s.root_candidates.size() &&
             s.root_candidates[s.pv_group_end].tb_rank == s.root_candidates[group_start].tb_rank;)
          ++s.pv_group_end;
      }
      s.max_ply_reached = 0;

      if (s.root_iteration >= 4) {
        const Value prev = s.root_candidates[s.current_pv_slot].previous_score;
        delta = 17;
        alpha = std::max(prev - 17, -ValueInfinite);
        beta = std::min(prev + 17, ValueInfinite);
        // Dynamic contempt: more when ahead, less when behind.
        const int dct = ct + (113 - ct / 2) * prev / (std::abs(prev) + 147);
        w.contempt = contempt_for(dct, us);
      }

      s.fail_high_streak = 0;
      while (true) {
        const Depth depth = std::max(1, s.root_iteration - s.fail_high_streak - re_searches);
        best_value = Search::search_root(ctx, w, root, alpha, beta, depth);
        // Stable, so that the moves that failed to beat alpha, all at -ValueInfinite, keep their
        // order from before.
        std::stable_sort(s.root_candidates.begin() + static_cast<std::ptrdiff_t>(s.current_pv_slot),
                         s.root_candidates.begin() + static_cast<std::ptrdiff_t>(s.pv_group_end));
        if (stop_requested(ctx, w)) break;
        if (main && lines == 1 && (best_value <= alpha || best_value >= beta) &&
            job.budget.elapsed(pool.total_nodes()) > Search::ReportDelayMs)
          ctx.reporter().iteration(Search::pv_report(ctx, w, s.root_iteration, alpha, beta));

        // After a fail low, alpha drops below the new value and beta comes in to the middle. A
        // window of 83 to 117 with value 80 becomes 63 to 100.
        if (best_value <= alpha) {
          beta = (alpha + beta) / 2;
          alpha = std::max(best_value - delta, -ValueInfinite);
          s.fail_high_streak = 0;
          if (main) main->stop_after_ponderhit = false;
        } else if (best_value >= beta) {
          beta = std::min(best_value + delta, ValueInfinite);
          // Each fail high in a row makes the repeat one ply shallower; a fail low restores the
          // depth.
          ++s.fail_high_streak;
        } else {
          break;
        }
        // The margin grows 17, 26, 37, 51, so repeated failures soon open the window.
        delta += delta / 4 + 5;
      }

      // A later line can outscore an earlier one, so the group's finished lines are sorted again,
      // this one included.
      std::stable_sort(
          s.root_candidates.begin() + static_cast<std::ptrdiff_t>(group_start),
          s.root_candidates.begin() + static_cast<std::ptrdiff_t>(s.current_pv_slot) + 1);
      if (main && (pool.stop || s.current_pv_slot + 1 == lines ||
                   job.budget.elapsed(pool.total_nodes()) > Search::ReportDelayMs))
        ctx.reporter().iteration(Search::pv_report(ctx, w, s.root_iteration, alpha, beta));
    }

    if (!stop_requested(ctx, w)) s.finished_depth = s.root_iteration;
    if (s.root_candidates[0].pv[0] != last_best_move) {
      last_best_move = s.root_candidates[0].pv[0];
      last_best_move_depth = s.root_iteration;
    }
    // Scores count plies to mate: mate in 3 is 5 plies away, within 2 * 3. Whichever worker finds
    // it stops them all.
    if (job.limits.mate_in && best_value >= ValueMateInMaxPly &&
        ValueMate - best_value <= 2 * job.limits.mate_in)
      pool.stop = true;

    if (!main) continue;

    // The handicap decides at a fixed depth: level 3 picks after iteration 4, and the deeper
    // iterations leave that choice alone.
    if (skill.enabled() && s.root_iteration == skill.level + 1)
      skill.pick_weaker(s.root_candidates, lines, main->skill_rng);

    if (job.budget.decides_iterations(pool.stop, main->stop_after_ponderhit)) {
      for (auto& worker : pool.workers) {
        best_move_changes +=
            static_cast<double>(worker->search.best_change_count.load(std::memory_order_relaxed));
        worker->search.best_change_count = 0;
      }
      // The slot at score_index is the next to be overwritten, so it still holds the score from
      // four iterations ago.
      const IterationEnd end{.best_value = best_value,
                             .last_search_score = main->last_best_score,
                             .earlier_score = main->recent_scores[score_index],
                             .best_move_depth = last_best_move_depth,
                             .finished_depth = s.finished_depth,
                             .last_time_reduction = main->last_time_reduction,
                             .best_move_changes = best_move_changes,
                             .workers = pool.size(),
                             .root_moves = s.root_candidates.size(),
                             .pondering = main->pondering,
                             .deepening = pool.deepen};
      const IterationVerdict verdict = job.budget.after_iteration(end, pool.total_nodes());
      time_reduction = verdict.time_reduction;
      switch (verdict.next) {
        case NextIteration::Deeper:
          pool.deepen = true;
          break;
        case NextIteration::SameDepth:
          pool.deepen = false;
          break;
        case NextIteration::Stop:
          pool.stop = true;
          break;
        case NextIteration::StopAtPonderhit:
          main->stop_after_ponderhit = true;
          break;
      }
    }
    main->recent_scores[score_index] = best_value;
    score_index = (score_index + 1) % 4;
  }

  if (!main) return;
  main->last_time_reduction = time_reduction;
  // A search that ended before the deciding iteration picks now. The chosen move goes to the
  // front, where main_search looks for the move to play.
  if (skill.enabled()) {
    const Move chosen = skill.chosen_move
                            ? skill.chosen_move
                            : skill.pick_weaker(s.root_candidates, lines, main->skill_rng);
    std::swap(s.root_candidates[0],
              *std::find(s.root_candidates.begin(), s.root_candidates.end(), chosen));
  }
}

void Search::main_search(const SearchContext& ctx, MainWorker& main) {
  WorkerPool& pool = ctx.pool;
  const SearchJob& job = ctx.job;
  SearchReporter& reporter = ctx.reporter();
  const bool chess960 = main.root_board.chess960();
  if (job.limits.perft_depth) {
    // Deeper trees than the longest search line would only exhaust the stack.
    const std::uint64_t nodes = perft_count(
        main.root_board, std::min(job.limits.perft_depth, MaxPly),
        [&](Move m, std::uint64_t count) { reporter.perft_move(m, count, chess960); }, &pool.stop);
    if (!pool.stop) reporter.perft_total(nodes);
    return;
  }

  // Must come before the helpers start, so that what they store carries the new age.
  ctx.table.advance_age();

  if (main.search.root_candidates.empty()) {
    // A placeholder, so that the code below can read a first candidate when there is no legal
    // move.
    main.search.root_candidates.emplace_back(MoveNone);
    reporter.no_moves(main.root_board.in_check());
  } else {
    pool.start_helpers();
    iterative_deepening(ctx, main);
  }

  // An infinite or ponder search gives its move only after "stop" or "ponderhit".
  while (!pool.stop && (main.pondering || job.limits.infinite)) std::this_thread::yield();

  // Helpers have no limit of their own that is sure to end them, so the stop must come before the
  // wait. Node totals are final only after it.
  pool.stop = true;
  pool.wait_for_helpers();

  job.budget.settle(pool.available_nodes, pool.total_nodes());

  Worker* best = &main;
  const bool skill_off = job.settings.skill_level > 19 && !job.settings.limit_strength;
  // A helper's move may replace the main worker's only in a plain search: it would undo the
  // handicap's choice, and helpers can run past a depth limit.
  if (job.settings.multi_pv == 1 && !job.limits.depth_limit && skill_off &&
      main.search.root_candidates[0].pv[0] != MoveNone)
    best = pool.pick_best_thread();
  // Kept for the next search, which compares its scores with this one.
  main.last_best_score = best->search.root_candidates[0].score;

  if (best != &main)
    reporter.iteration(
        Search::pv_report(ctx, *best, best->search.finished_depth, -ValueInfinite, ValueInfinite));

  RootCandidate& chosen = best->search.root_candidates[0];
  // The table is asked only when the line has a single move; a reply found there is appended, so
  // pv[1] exists whenever has_ponder is true.
  const bool has_ponder =
      chosen.pv.size() > 1 || fetch_ponder_move(ctx.table, chosen, main.root_board);
  reporter.best_move(chosen.pv[0], has_ponder ? chosen.pv[1] : MoveNone, chess960);
}
