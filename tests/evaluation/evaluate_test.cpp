// The evaluation entry and the "eval" report.
#include "evaluation/evaluate.h"

#include <gtest/gtest.h>

#include "evaluation/classical.h"
#include "test_support.h"

namespace {

// The board lives only for this call; the text is returned by value, so callers can keep it.
std::string report(const char* fen) {
  TestBoard b(fen);
  return Eval::eval_report(b.board, b.owner, test_network());
}

TEST(EvaluateBoard, DampsWithTheFiftyMoveCounter) {
  // The percentage is 100 minus the counter, so a full counter leaves exactly zero. The
  // expectation multiplies before it divides, and integer division truncates toward zero: a value
  // of 250 at counter 99 becomes 250 * 1 / 100 = 2.
  struct Case {
    int rule50;
    int percent;
  } cases[] = {{0, 100}, {50, 50}, {99, 1}, {100, 0}};
  for (auto c : cases) {
    // Move number 60 leaves room for 100 half-moves without a capture or pawn move.
    const std::string fen = "4k3/8/8/8/8/8/PPP5/4K3 w - - " + std::to_string(c.rule50) + " 60";
    TestBoard b(fen);
    EXPECT_EQ(Eval::evaluate_board(b.board, b.owner, test_network()),
              Eval::classical_value(b.board, b.owner) * c.percent / 100)
        << fen;
  }
}

TEST(EvaluateBoard, StaysOutOfTheTablebaseRange) {
  for (const char* fen :
       {"8/8/8/3k4/8/8/8/QQQQKQQQ w - - 0 1", "qqqqkqqq/8/8/8/3K4/8/8/8 w - - 0 1"}) {
    TestBoard b(fen);
    // White is to move in both positions, so the second, with seven black queens, scores negative;
    // abs() checks both ends of the range.
    const Value v = Eval::evaluate_board(b.board, b.owner, test_network());
    EXPECT_LE(std::abs(v), ValueTbWinInMaxPly) << fen;
  }
}

TEST(EvalReport, TableLayout) {
  const std::string text = report(StartFen);
  const char* lines[] = {
      "     Term    |    White    |    Black    |    Total   \n",
      "             |   MG    EG  |   MG    EG  |   MG    EG \n",
      " ------------+-------------+-------------+------------\n",
      "    Material |  ----  ---- |  ----  ---- |  0.00  0.00\n",
      "       Pawns |  0.38 -0.08 |  0.38 -0.08 |  0.00  0.00\n",
      "       Total |  ----  ---- |  ----  ---- |  0.00  0.00\n",
      "\nClassical evaluation: 0.13 (white side)\n",
      "\nFinal evaluation:     0.13 (white side)\n",
  };
  // Each row is searched for on its own, so column widths are pinned but the order of the rows is
  // not.
  for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("NNUE"), std::string::npos);
  // Black to move: values are still shown from White's side.
  const std::string black = report("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  // The side to move is ahead by the tempo in this symmetric position, hence the flipped sign.
  EXPECT_NE(black.find("Final evaluation:     -0.13 (white side)"), std::string::npos);
}

TEST(EvalReport, InCheck) {
  // Comparing the whole string also rules out a table or a trailing newline.
  EXPECT_EQ(report("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"), "Final evaluation: none (in check)");
}

}  // namespace
