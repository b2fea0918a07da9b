#include "evaluation/evaluate.h"

#include <algorithm>
#include <cstdio>

#include "evaluation/classical.h"

namespace Eval {

bool nnue_enabled = false;

Value evaluate_board(const Board& board) {
  Value v = classical_value(board);
  v = v * (100 - board.rule50()) / 100;
  return std::clamp(v, -ValueTbWinInMaxPly, ValueTbWinInMaxPly);
}

namespace {

std::string pawns_text(double v, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%*.2f", width, v);
  return text;
}
std::string score_text(TaperedScore s) {
  return pawns_text(mg_part(s) / 208.0, 5) + " " + pawns_text(eg_part(s) / 208.0, 5);
}
std::string value_text(Value v) { return pawns_text(v / 208.0, 0); }

}  // namespace

std::string eval_report(const Board& board) {
  if (board.in_check()) return "Final evaluation: none (in check)";

  trace = EvalTrace{};
  board.owner()->contempt = 0;
  Value classical = classical_value_traced(board);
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
  text += "\nFinal evaluation:     " + value_text(white_view(evaluate_board(board))) +
          " (white side)\n";
  return text;
}

}  // namespace Eval
