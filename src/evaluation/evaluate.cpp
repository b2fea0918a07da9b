/*
 * Chooses between the classical evaluation and the network for one position, then damps the result
 * by the 50-move counter and clamps it. Either path works through the owner's caches or
 * accumulators, while the choice also reads the node count of the board's own owner. The report
 * runs the same paths with contempt at zero and prints their values from White's side.
 */
#include "evaluation/evaluate.h"

#include <algorithm>
#include <cstdio>

#include "evaluation/classical.h"
#include "evaluation/endgame.h"
#include "evaluation/eval_owner.h"
#include "evaluation/kpk_bitbase.h"
#include "evaluation/network/inference.h"
#include "evaluation/scaling.h"

namespace Eval {

// Has to run before the first probe_material: material records cache the rule pointers the
// registry hands out.
int init_tables() {
  const int passes = KpkBitbase::init();
  EndgameRegistry::init();
  return passes;
}

// With a network the board must have an owner, because its node count is read below; without one
// that branch is never entered.
Value evaluate_board(const Board& board, EvalOwner& owner, const NNUE::Network* net) {
  const int r50 = board.rule50();
  Value v;
  if (!net) {
    v = classical_value(board, owner);
  } else {
    const int psq = std::abs(eg_part(board.psq_score()));
    const int npm = board.non_pawn_material();
    const int pawns = board.piece_count(WhitePawn) + board.piece_count(BlackPawn);
    // One evaluation in eight, cheaply and differently on every worker.
    const bool lucky = (board.owner()->node_count.load(std::memory_order_relaxed) & 0xB) == 0;
    // The mask 0xB tests bits 0, 1 and 3, so lucky holds for node counts that leave 0 or 4 when
    // divided by 16. Low material skips the network regardless, a lucky node only when psq is
    // above 31.
    const bool low = npm < 2 * RookValueMg && pawns < 2;
    // The network decides even where the material is far from level: that is
    // where a sacrifice has bought an attack, which the network sees and the
    // classical evaluation, counting the material, does not.
    v = low || (psq > 31 && lucky)
            ? classical_value(board, owner)
            : scale_network_value(NNUE::network_value(*net, board, owner), npm, pawns, r50);
  }
  // Clamping happens in 64 bits before the cast, so a large damped value cannot wrap on its way to
  // Value.
  return static_cast<Value>(
      std::clamp<std::int64_t>(damp_by_rule50(v, r50), -ValueTbWinInMaxPly, ValueTbWinInMaxPly));
}

namespace {

std::string pawns_text(double v, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*.2f", width, v);
  return text;
}
// A half of 104 gives 104 / 208.0 = 0.50, padded to five characters to keep the columns aligned.
std::string score_text(TaperedScore s) {
  return pawns_text(mg_part(s) / 208.0, 5) + " " + pawns_text(eg_part(s) / 208.0, 5);
}
std::string value_text(Value v) { return pawns_text(v / 208.0, 0); }

}  // namespace

// In check it returns before touching the owner. Otherwise contempt stays zero afterwards, so a
// caller that needs it must set it again.
std::string eval_report(const Board& board, EvalOwner& owner, const NNUE::Network* net) {
  if (board.in_check()) return "Final evaluation: none (in check)";

  EvalTrace trace{};
  owner.contempt = 0;
  Value classical = classical_value_traced(board, owner, trace);
  const Color us = board.side_to_move();
  auto white_view = [&](Value v) { return us == White ? v : -v; };

  struct Row {
    const char* label;
    TraceTerm term;
  };
  const Row rows[] = {{"    Material | ", TermMaterial},   {"   Imbalance | ", TermImbalance},
                      {"       Pawns | ", TermPawns},      {"     Knights | ", TermKnights},
                      {"     Bishops | ", TermBishops},    {"       Rooks | ", TermRooks},
                      {"      Queens | ", TermQueens},     {"    Mobility | ", TermMobility},
                      {" King safety | ", TermKingSafety}, {"     Threats | ", TermThreats},
                      {"      Passed | ", TermPassed},     {"       Space | ", TermSpace},
                      {"    Winnable | ", TermWinnable}};
  // Terms in white_only get dashes in the side columns, but the last column is still White's entry
  // minus Black's.
  auto row = [&](const char* label, TraceTerm t) {
    const bool white_only =
        t == TermMaterial || t == TermImbalance || t == TermWinnable || t == TermTotal;
    const TaperedScore w = trace.scores[t][White], b = trace.scores[t][Black];
    std::string line = label;
    line += white_only ? " ----  ---- |  ----  ----" : score_text(w) + " | " + score_text(b);
    return line + " | " + score_text(add_scores(w, -b)) + "\n";
  };

  std::string text =
      "     Term    |    White    |    Black    |    Total   \n"
      "             |   MG    EG  |   MG    EG  |   MG    EG \n"
      " ------------+-------------+-------------+------------\n";
  for (const Row& r : rows) text += row(r.label, r.term);
  text += " ------------+-------------+-------------+------------\n";
  text += row("       Total | ", TermTotal);
  text += "\nClassical evaluation: " + value_text(white_view(classical)) + " (white side)\n";
  // The raw network output, before material scaling, damping and the clamp, so it may differ from
  // the final line.
  if (net)
    text += "\nNNUE evaluation:      " +
            value_text(white_view(NNUE::network_value(*net, board, owner))) + " (white side)\n";
  text += "\nFinal evaluation:     " + value_text(white_view(evaluate_board(board, owner, net))) +
          " (white side)\n";
  return text;
}

}  // namespace Eval
