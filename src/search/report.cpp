/*
 * Builds the report of one iteration from pool totals, the root board and the worker's root
 * candidates, one line per candidate in their current order.
 */
#include <algorithm>

#include "search/search.h"
#include "search/transposition.h"
#include "search/worker_pool.h"

IterationReport Search::pv_report(const SearchContext& ctx, const Worker& w, int depth, Value alpha,
                                  Value beta) {
  const WorkerPool& pool = ctx.pool;
  const SearchJob& job = ctx.job;
  IterationReport report;
  report.nodes = pool.total_nodes();
  report.time_ms = static_cast<std::uint64_t>(job.budget.elapsed(report.nodes)) + 1;
  if (report.time_ms > 1000) report.hashfull = ctx.table.fill_permille();
  report.game_ply = w.root_board.game_ply();
  report.chess960 = w.root_board.chess960();
  const std::size_t lines = std::min(static_cast<std::size_t>(std::max(job.settings.multi_pv, 1)),
                                     w.search.root_candidates.size());
  const bool root_in_tb = job.tablebases.root_in_tables;
  report.tb_hits = pool.total_tb_hits() + (root_in_tb ? w.search.root_candidates.size() : 0);

  for (std::size_t i = 0; i < lines; ++i) {
    const RootCandidate& c = w.search.root_candidates[i];
    // A score still at -ValueInfinite has no result at this depth, so at depth 7 the line shows
    // depth 6 and previous_score.
    const bool updated = c.score != -ValueInfinite;
    if (depth == 1 && !updated && i > 0) continue;
    PvLine& line = report.lines.emplace_back();
    line.depth = updated ? depth : std::max(1, depth - 1);
    line.sel_depth = c.sel_depth;
    line.multipv = static_cast<int>(i + 1);
    Value v = updated ? c.score : c.previous_score;
    if (v == -ValueInfinite) v = 0;
    // Mate scores are kept; other scores give way to the tablebase score when the root is in the
    // tables.
    const bool tb = root_in_tb && std::abs(v) < ValueMateInMaxPly;
    if (tb) v = c.tb_score;
    line.score = v;
    // Alpha and beta belong to the current slot alone. With a window of 20 to 50, a score of 50 is
    // Lower and 20 is Upper.
    if (!tb && i == w.search.current_pv_slot)
      line.bound = v >= beta    ? ScoreBound::Lower
                   : v <= alpha ? ScoreBound::Upper
                                : ScoreBound::Exact;
    line.pv = c.pv;
  }
  return report;
}
