// The generators' contents and their fixed order.
#include "board/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_support.h"

namespace {

std::vector<std::string> generate(const Board& b, GenerationKind kind) {
  ScoredMove moves[MaxMoves];
  ScoredMove* end = generate_moves(b, kind, moves);
  std::vector<std::string> out;
  for (ScoredMove* sm = moves; sm != end; ++sm) out.push_back(format_move(sm->move, b.chess960()));
  return out;
}

using Moves = std::vector<std::string>;

TEST(MoveGeneration, StartPositionOrder) {
  EXPECT_EQ(
      generate(TestBoard(StartFen).board, NonEvasions),
      (Moves{"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
             "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"}));
}

TEST(MoveGeneration, PromotionsSplitBetweenCapturesAndQuiets) {
  // A knight on b8 would check the king on c6: it joins the captures.
  TestBoard checking("1n6/P7/2k5/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(generate(checking.board, Captures), (Moves{"a7b8q", "a7b8n", "a7a8q"}));
  EXPECT_EQ(generate(checking.board, Quiets), (Moves{"a7b8r", "a7b8b", "a7a8r", "a7a8b", "a7a8n",
                                                     "e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
  TestBoard quiet("1n6/P7/8/8/8/3k4/8/4K3 w - - 0 1");
  const Moves captures = generate(quiet.board, Captures);
  EXPECT_EQ(captures, (Moves{"a7b8q", "a7a8q"}));
  const Moves quiets = generate(quiet.board, Quiets);
  EXPECT_EQ(Moves(quiets.begin(), quiets.begin() + 6),
            (Moves{"a7b8r", "a7b8b", "a7b8n", "a7a8r", "a7a8b", "a7a8n"}));
  // Captures and quiets together are exactly the non-evasions.
  for (const char* fen : {KiwipeteFen, "1n6/P7/2k5/8/8/8/8/4K3 w - - 0 1",
                          "r3k2r/1P6/8/2pP4/8/8/6p1/R3K2R w KQkq c6 0 1"}) {
    TestBoard b(fen);
    Moves both = generate(b.board, Captures), quiet_moves = generate(b.board, Quiets),
          all = generate(b.board, NonEvasions);
    both.insert(both.end(), quiet_moves.begin(), quiet_moves.end());
    std::sort(both.begin(), both.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(both, all) << fen;
  }
}

TEST(MoveGeneration, DoubleCheckOnlyMovesTheKingOffTheLines) {
  // Rook e8 and bishop b4 both check the king on e1.
  TestBoard b("4r1k1/8/8/8/1b6/8/8/4K3 w - - 0 1");
  ASSERT_EQ(count_bits(b.board.checkers()), 2);
  Moves evasions = generate(b.board, Evasions);
  std::sort(evasions.begin(), evasions.end());
  // e2 stays on the rook's line, d2 on the bishop's.
  EXPECT_EQ(evasions, (Moves{"e1d1", "e1f1", "e1f2"}));
}

TEST(MoveGeneration, EnPassantEvasions) {
  // The pawn that just gave check can be taken en passant.
  TestBoard check("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
  ASSERT_TRUE(check.board.in_check());
  Moves ev = generate(check.board, Evasions);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "e4d3"), ev.end());
  // A check uncovered by the double step cannot be answered by taking.
  TestBoard discovered("8/8/8/6k1/4p3/8/3P4/2B1K3 w - - 0 1");
  discovered.play({"d2d4"});
  ASSERT_TRUE(discovered.board.in_check());
  ev = generate(discovered.board, Evasions);
  ASSERT_EQ(discovered.board.en_passant_square(), SqD3);
  EXPECT_EQ(std::find(ev.begin(), ev.end(), "e4d3"), ev.end());
}

TEST(MoveGeneration, QuietChecks) {
  TestBoard b("4k3/8/8/8/4N3/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(generate(b.board, QuietChecks), (Moves{"e4d6", "e4f6", "a1a8"}));
  // A piece in front of a rook aimed at the king moves off the line first.
  TestBoard dc("4k3/8/8/8/8/8/4N3/4RK2 w - - 0 1");
  Moves dcs = generate(dc.board, QuietChecks);
  EXPECT_EQ(dcs.size(), 6u);  // every knight step but none staying on the e-file
  EXPECT_EQ(dcs.front(), "e2c1");
}

TEST(MoveGeneration, LegalListFillsGapsFromTheEnd) {
  // The knight on d2 is pinned by the bishop on b4.
  TestBoard b("4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1");
  const Moves legal = generate(b.board, Legal);
  EXPECT_TRUE(
      std::none_of(legal.begin(), legal.end(), [](const std::string& m) { return m[0] == 'd'; }));
  EXPECT_EQ(LegalMoveList(b.board).size(), static_cast<int>(legal.size()));
  EXPECT_EQ(LegalMoveList(TestBoard(KiwipeteFen).board).size(), 48);
}

}  // namespace
