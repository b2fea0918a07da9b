// Classical evaluator: value rules, lazy exits, scaling, rounding, tempo.
#include "evaluation/classical.h"

#include <gtest/gtest.h>

#include "evaluation/evaluate.h"
#include "evaluation/material.h"
#include "evaluation/pawns.h"
#include "test_support.h"

namespace {

TEST(ClassicalEvaluation, SymmetricPositionIsWorthTheTempo) {
  TestBoard white(StartFen), black("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(Eval::classical_value(white.board, white.owner), 28);
  EXPECT_EQ(Eval::classical_value(black.board, black.owner), 28);
}

TEST(ClassicalEvaluation, ValueRuleIsReturnedUnchanged) {
  // King and rook against king: the lone-king rule, no tempo, no rounding.
  TestBoard b("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
  const Value v = Eval::classical_value(b.board, b.owner);
  EXPECT_EQ(v, GenericEndgames::lone_king_mate[White](b.board));
  EXPECT_GT(v, ValueKnownWin);
}

TEST(ClassicalEvaluation, LazyExitSkipsPieceTermsButKeepsTheCachedOnes) {
  // A queen up and nothing else different.
  Eval::EvalTrace trace{};
  TestBoard b("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  Eval::classical_value_traced(b.board, b.owner, trace);
  for (Eval::TraceTerm t : {Eval::TermKnights, Eval::TermBishops, Eval::TermRooks, Eval::TermQueens,
                            Eval::TermKingSafety, Eval::TermThreats, Eval::TermPassed,
                            Eval::TermSpace, Eval::TermMobility})
    for (Color c : {White, Black}) EXPECT_EQ(trace.scores[t][c], 0) << t;
  EXPECT_NE(trace.scores[Eval::TermMaterial][White], 0);
  EXPECT_EQ(trace.scores[Eval::TermPawns][White], make_score(80, -16));
}

TEST(ClassicalEvaluation, PhaseBlendRoundsTowardZeroInSteps) {
  EXPECT_EQ(Eval::blend_phases(47, 47, 128, 64), 32);
  EXPECT_EQ(Eval::blend_phases(-47, -47, 128, 64), -32);
  EXPECT_EQ(Eval::blend_phases(15, 0, 128, 64), 0);
  EXPECT_EQ(Eval::blend_phases(0, 1000, 0, 32),
            496);  // 1000 * 128 * 32 / 64 / 2048 = 31.25 -> 31 * 16
}

TEST(ClassicalEvaluation, EndgameScaleFactors) {
  struct Case {
    const char* fen;
    Color strong;
    int scale;
  } cases[] = {
      // Opposite bishops only, no passers: 18, minus 4 for pawns on one wing.
      {"4k3/3b4/8/p7/Pp6/1P6/8/2B1K3 w - - 0 1", White, 14},
      // Opposite bishops with other pieces: 22 + 3 * pieces, minus 4.
      {"3rk3/3b4/8/p7/Pp6/1P6/8/2BRK3 w - - 0 1", White, 22 + 3 * 5 - 4},
      // One queen on the board: 37 + 3 * minor pieces of the other side.
      {"3nk3/8/8/8/8/8/PP6/3QK3 w - - 0 1", White, 37 + 3 - 4},
      // Otherwise by the strong side's pawns, with the wing deduction twice.
      {"4k3/8/8/8/8/8/PP6/3RK3 w - - 0 1", White, 36 + 14 - 8},
      {"4k3/8/8/8/8/8/PP4PP/3RK3 w - - 0 1", White, 64},
  };
  for (auto c : cases) {
    TestBoard b(c.fen);
    EXPECT_EQ(Eval::endgame_scale(b.board, *probe_material(b.board, b.owner),
                                  *probe_pawns(b.board, b.owner), c.strong),
              c.scale)
        << c.fen;
  }
}

TEST(ClassicalEvaluation, CorneredChess960Bishop) {
  // Bishop a1 behind its pawn on b2 with b3 occupied: four times (50, 50).
  const char* fen = "rnbqkbnr/pppppppp/8/8/8/1N6/PPPPPPPP/B1RQKBNR w - - 0 1";
  Eval::EvalTrace trace{};
  TestBoard chess960(fen, true), standard(fen, false);
  Eval::classical_value_traced(chess960.board, chess960.owner, trace);
  const TaperedScore in960 = trace.scores[Eval::TermBishops][White];
  trace = Eval::EvalTrace{};
  Eval::classical_value_traced(standard.board, standard.owner, trace);
  EXPECT_EQ(trace.scores[Eval::TermBishops][White] - in960, make_score(200, 200));
}

}  // namespace
