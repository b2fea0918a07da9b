/*
 * Builds the text of a progress report, one info line per reported root candidate, from one
 * worker's candidates and the node and tablebase counts of all workers. A candidate without a
 * score from this iteration falls back to its previous one, and tablebase scores replace those
 * short of a mate.
 */
#include <algorithm>

#include "board/notation.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/transposition.h"

std::string Search::format_pv_report(const Thread& w, int depth, Value alpha, Value beta) {
  const SearchJob& job = Workers.job();
  const std::uint64_t nodes = Workers.total_nodes();
  // The added 1 keeps the nps division from dividing by zero: 50000 nodes at 249 elapsed give
  // 50000 * 1000 / 250 = 200000.
  const std::uint64_t elapsed = static_cast<std::uint64_t>(job.budget.elapsed(nodes)) + 1;
  const std::size_t lines = std::min(static_cast<std::size_t>(std::max(job.settings.multi_pv, 1)),
                                     w.search.root_candidates.size());
  const bool root_in_tb = job.tablebases.root_in_tables;
  const std::uint64_t tb_hits =
      Workers.total_tb_hits() + (root_in_tb ? w.search.root_candidates.size() : 0);

  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    const RootCandidate& c = w.search.root_candidates[i];
    const bool updated = c.score != -ValueInfinite;
    // At depth 1 an unscored candidate is dropped unless it is the first, which is then shown even
    // if its value has to be set to 0.
    if (depth == 1 && !updated && i > 0) continue;
    const int line_depth = updated ? depth : std::max(1, depth - 1);
    Value v = updated ? c.score : c.previous_score;
    if (v == -ValueInfinite) v = 0;
    const bool tb = root_in_tb && std::abs(v) < ValueMateInMaxPly;
    if (tb) v = c.tb_score;

    if (!text.empty()) text += "\n";
    text += "info depth " + std::to_string(line_depth) + " seldepth " +
            std::to_string(c.sel_depth) + " multipv " + std::to_string(i + 1) + " score " +
            format_value(v);
    if (job.settings.show_wdl) text += format_wdl(v, w.root_board.game_ply());
    // alpha and beta belong to the slot being searched, so no other line is marked as a bound.
    if (!tb && i == w.search.current_pv_slot)
      text += v >= beta ? " lowerbound" : v <= alpha ? " upperbound" : "";
    text += " nodes " + std::to_string(nodes) + " nps " + std::to_string(nodes * 1000 / elapsed);
    if (elapsed > 1000) text += " hashfull " + std::to_string(TT.fill_permille());
    text += " tbhits " + std::to_string(tb_hits) + " time " + std::to_string(elapsed) + " pv";
    for (Move m : c.pv) {
      text += ' ';
      text += format_move(m, w.root_board.chess960());
    }
  }
  return text;
}
