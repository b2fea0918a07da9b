/*
 * Ranks the root moves by probing the tablebases after each one, and settles how the search itself
 * may probe. Each candidate is played on the board, probed from the opponent's side with the sign
 * turned, and taken back even when the probe fails. DTZ is tried first; one failed probe sends the
 * whole list to WDL, and if that fails too the ranks are cleared.
 */
#include "search/tablebase_ranking.h"

#include <algorithm>

#include "board/movegen.h"
#include "tablebases/probe.h"

namespace {

constexpr int WdlRank[5] = {-1000, -899, 0, 899, 1000};
constexpr Value WdlScore[5] = {-ValueTbWin, -2, 0, 2, ValueTbWin};

bool rank_by_dtz(Tablebases::Registry& tables, Board& b, RootCandidates& candidates,
                 bool use_rule50) {
  const int cnt50 = b.rule50();
  // Has the root position occurred before? Then a win must not dawdle.
  bool repeated = false;
  const BoardState* s = b.state();
  // A repetition needs four reversible plies, so states with fewer behind them are not looked at.
  for (int e = std::min(s->rule50, s->plies_from_null); e >= 4 && s; --e, s = s->previous)
    if (s->repetition) {
      repeated = true;
      break;
    }
  const int bound = use_rule50 ? 900 : 1;

  for (RootCandidate& c : candidates) {
    const Move m = c.pv[0];
    TbProbeStatus status = TbSuccess;
    BoardState st;
    b.play_move(m, st);
    int dtz;
    if (b.rule50() == 0) {
      // The move itself reset the counter; the child's DTZ would count to the next reset, so the
      // result comes from WDL.
      dtz = Tablebases::dtz_of_zeroing_move(-Tablebases::probe_wdl(tables, b, status));
    } else {
      dtz = -Tablebases::probe_dtz(tables, b, status);
      dtz = dtz > 0 ? dtz + 1 : dtz < 0 ? dtz - 1 : 0;
    }
    if (b.in_check() && dtz == 2 && !LegalMoveList(b).size()) dtz = 1;  // the move mates
    b.take_back(m);
    if (status == TbFailed) return false;

    // With 20 plies on the counter, an unrepeated win in 30 ranks 1000 and one in 90 ranks 890;
    // under the bound of 900 that scores only 90 * 208 / 200 = 93. After a repetition the win in
    // 30 ranks 950, so faster wins sort first.
    const int r = dtz > 0   ? (dtz + cnt50 <= 99 && !repeated ? 1000 : 1000 - (dtz + cnt50))
                  : dtz < 0 ? (-dtz * 2 + cnt50 < 100 ? -1000 : -1000 + (-dtz + cnt50))
                            : 0;
    c.tb_rank = r;
    c.tb_score = r >= bound   ? ValueTbWin
                 : r > 0      ? std::max(3, r - 800) * PawnValueEg / 200
                 : r == 0     ? 0
                 : r > -bound ? std::min(-3, r + 800) * PawnValueEg / 200
                              : -ValueTbWin;
  }
  return true;
}

bool rank_by_wdl(Tablebases::Registry& tables, Board& b, RootCandidates& candidates,
                 bool use_rule50) {
  for (RootCandidate& c : candidates) {
    TbProbeStatus status;
    BoardState st;
    b.play_move(c.pv[0], st);
    int w = -Tablebases::probe_wdl(tables, b, status);
    b.take_back(c.pv[0]);
    if (status == TbFailed) return false;
    // Taken before the rounding below: a win that the 50-move rule spoils keeps rank 899 even
    // where its score becomes a full win.
    c.tb_rank = WdlRank[w + 2];
    if (!use_rule50) w = w > 0 ? 2 : w < 0 ? -2 : 0;
    c.tb_score = WdlScore[w + 2];
  }
  return true;
}

}  // namespace

TbSearchSettings rank_root_by_tablebases(Tablebases::Registry& tables, Board& b,
                                         RootCandidates& candidates,
                                         const SearchSettings& settings) {
  TbSearchSettings tb;
  tb.use_rule50 = settings.syzygy_50_move_rule;
  tb.probe_depth = settings.syzygy_probe_depth;
  tb.cardinality = settings.syzygy_probe_limit;
  bool dtz_available = true;
  if (tb.cardinality > tables.max_pieces()) {
    tb.cardinality = tables.max_pieces();
    tb.probe_depth = 0;
  }
  // The tables hold no positions with castling rights.
  if (tb.cardinality >= count_bits(b.occupancy()) && !b.castling_rights()) {
    tb.root_in_tables = rank_by_dtz(tables, b, candidates, tb.use_rule50);
    if (!tb.root_in_tables) {
      dtz_available = false;
      tb.root_in_tables = rank_by_wdl(tables, b, candidates, tb.use_rule50);
    }
  }
  if (tb.root_in_tables) {
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const RootCandidate& a, const RootCandidate& c) { return a.tb_rank > c.tb_rank; });
    // The ranking decides already, or the position is not won: no probes below.
    if (dtz_available || candidates[0].tb_score <= 0) tb.cardinality = 0;
  } else {
    // A failed probe can leave ranks on the moves before it.
    for (RootCandidate& c : candidates) c.tb_rank = 0;
  }
  return tb;
}
