// Legality, checks, static exchange and draw rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/movegen.h"
#include "board/repetition.h"
#include "test_support.h"

namespace {

bool legal(const Board& b, const char* move) { return parse_move(b, move) != MoveNone; }

TEST(Legality, EnPassantAlongTheRank) {
  // King a5, own pawn b5, enemy pawn c5 after its double step, rook h5: illegal.
  TestBoard pinned("8/2p5/8/KP5r/8/8/8/7k b - - 0 1");
  pinned.play({"c7c5"});
  EXPECT_FALSE(legal(pinned.board, "b5c6"));
  TestBoard free("8/2p5/7r/KP6/8/8/8/7k b - - 0 1");
  free.play({"c7c5"});
  EXPECT_TRUE(legal(free.board, "b5c6"));
  // The same positions set from FEN agree, through the synthetic previous state.
  EXPECT_FALSE(legal(TestBoard("8/8/8/KPp4r/8/8/8/7k w - c6 0 2").board, "b5c6"));
  EXPECT_TRUE(legal(TestBoard("8/8/7r/KPp5/8/8/8/7k w - c6 0 2").board, "b5c6"));
}

TEST(Legality, Castling) {
  struct Case {
    const char* fen;
    const char* move;
    bool chess960, legal;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false, true},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false, true},
      {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false, false},   // through f1
      {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", false, false},  // onto g1
      {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", false, true},   // b1 may be attacked
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", true, true},
      // The rook on b1 shields the king on c1 from the rook on a1.
      {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1", true, false},
      {"Rr4k1/8/r7/2K5/8/8/8/8 b b - 0 11", "g8b8", true, false},
      {"4r3/3k4/8/8/8/8/6PP/qR1K1R2 w B - 0 1", "d1b1", true, false},
      {"4r3/3k4/8/8/8/8/6PP/1R1K1R2 w B - 0 1", "d1b1", true, true},
  };
  for (auto c : cases)
    EXPECT_EQ(legal(TestBoard(c.fen, c.chess960).board, c.move), c.legal) << c.fen << " " << c.move;
}

TEST(Checks, GivesCheckAgreesWithTheResultingPosition) {
  struct Case {
    const char* fen;
    const char* move;
    bool chess960, check;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false, false},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false, true},
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", false, true},
      {"3k4/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", false, false},
      {"2k5/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8r", false, true},
      // Queen side in Chess960: the king on c1 blocks the rook's way to a1.
      {"8/8/8/8/8/8/8/kRK5 w B - 0 1", "c1b1", true, false},
      // Discovered by both pawns leaving the rank.
      {"8/8/8/k1pP3R/8/8/8/4K3 w - c6 0 2", "d5c6", false, true},
  };
  for (auto c : cases) {
    TestBoard b(c.fen, c.chess960);
    Move m = parse_move(b.board, c.move);
    ASSERT_NE(m, MoveNone) << c.fen << " " << c.move;
    EXPECT_EQ(b.board.is_checking_move(m), c.check) << c.fen << " " << c.move;
  }
}

// Both pawns leaving the rank uncovers the rook, whether the position was
// reached by moves or set from its FEN.
TEST(Checks, EnPassantUncoveringTheRankAgreesForPlayedAndSetPositions) {
  TestBoard played("8/2p5/8/k2P3R/8/8/8/4K3 b - - 0 1");
  played.play({"c7c5"});
  TestBoard fen(played.board.to_fen());
  for (TestBoard* b : {&played, &fen}) {
    const Move m = parse_move(b->board, "d5c6");
    ASSERT_NE(m, MoveNone);
    EXPECT_TRUE(b->board.is_checking_move(m));
    b->play({"d5c6"});
    EXPECT_TRUE(b->board.in_check());
  }
}

TEST(Exchange, SeeAtLeast) {
  struct Case {
    const char* fen;
    const char* move;
    Value threshold;
    bool result;
  } cases[] = {
      {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false},
      {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", -3000, true},
      {"4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", PawnValueMg, true},
      {"4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", PawnValueMg + 1, false},
      {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0, true},
      {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1, false},
      // The defender on c6 is pinned to its king by the bishop on a4.
      {"4k3/8/2p5/3p4/B7/8/3Q4/4K3 w - - 0 1", "d2d5", 0, true},
      {"5k2/8/2p5/3p4/B7/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false},
  };
  for (auto c : cases) {
    TestBoard b(c.fen);
    Move m = parse_move(b.board, c.move);
    ASSERT_NE(m, MoveNone) << c.fen;
    EXPECT_EQ(b.board.see_at_least(m, c.threshold), c.result) << c.fen << " " << c.threshold;
  }
  // Non-normal moves only clear thresholds at or below zero.
  TestBoard promo("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(promo.board.see_at_least(parse_move(promo.board, "b7b8q"), 0));
  EXPECT_FALSE(promo.board.see_at_least(parse_move(promo.board, "b7b8q"), 1));
}

TEST(Exchange, PinnedDefenderIsIgnoredWhileItsPinnerStays) {
  // Black's knight on c6 defends d4 but is pinned against its king by the
  // bishop on b5: the pawn on d4 falls for free.
  TestBoard b("4k3/8/2n5/1B6/3p4/8/8/3RK3 w - - 0 1");
  EXPECT_TRUE(b.board.see_at_least(parse_move(b.board, "d1d4"), PawnValueMg));
  TestBoard unpinned("8/8/2n5/1B6/3p4/8/k7/3RK3 w - - 0 1");
  EXPECT_FALSE(unpinned.board.see_at_least(parse_move(unpinned.board, "d1d4"), PawnValueMg));
}

TEST(Draws, FiftyMoveRuleYieldsToMate) {
  // Checkmated with the counter at 100: the mate stands.
  EXPECT_FALSE(TestBoard("7k/6Q1/6K1/8/8/8/8/8 b - - 100 80").board.is_rule_draw(1));
  EXPECT_TRUE(TestBoard("7k/8/6K1/8/8/8/8/6Q1 b - - 100 80").board.is_rule_draw(1));
  EXPECT_FALSE(TestBoard("7k/8/6K1/8/8/8/8/6Q1 b - - 99 80").board.is_rule_draw(1));
}

TEST(Draws, RepetitionCountsAfterTheRootOrThreeTimes) {
  TestBoard b(StartFen);
  b.play({"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_TRUE(b.board.is_rule_draw(5));   // earlier occurrence after the root
  EXPECT_FALSE(b.board.is_rule_draw(4));  // at the root: only once
  b.play({"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_TRUE(b.board.is_rule_draw(0));  // third occurrence
}

TEST(Draws, UpcomingRepetition) {
  TestBoard b(StartFen);
  b.play({"g1f3", "g8f6", "f3g1"});
  EXPECT_TRUE(b.board.has_upcoming_repetition(4));
  EXPECT_FALSE(b.board.has_upcoming_repetition(3));
  TestBoard fresh(StartFen);
  fresh.play({"g1f3", "g8f6"});
  EXPECT_FALSE(fresh.board.has_upcoming_repetition(10));
}

TEST(Draws, CycleTablesHoldEveryReversibleMove) {
  int entries = 0;
  for (int i = 0; i < CycleTableSize; ++i) entries += CycleMoveTable[i] != MoveNone;
  EXPECT_EQ(entries, 3668);
}

TEST(PseudoLegality, MatchesTheGenerator) {
  const char* fens[] = {StartFen, KiwipeteFen, "r3k2r/1P6/8/2pP4/8/8/6p1/R3K2R w KQkq c6 0 1",
                        "4k3/8/8/8/1b6/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1"};
  for (const char* fen : fens) {
    TestBoard b(fen);
    ScoredMove moves[MaxMoves];
    ScoredMove* end = b.board.in_check() ? generate_moves<Evasions>(b.board, moves)
                                         : generate_moves<NonEvasions>(b.board, moves);
    // Every accepted code is generated; every legal move is accepted. (A king
    // stepping into an attacked square is generated as an evasion but refused.)
    std::vector<Move> generated;
    for (ScoredMove* sm = moves; sm != end; ++sm) generated.push_back(sm->move);
    auto check = [&](Move m) {
      if (!b.board.is_pseudo_legal(m)) return;
      EXPECT_NE(std::find(generated.begin(), generated.end(), m), generated.end())
          << fen << " " << m;
    };
    for (Square from = SqA1; from <= SqH8; ++from)
      for (Square to = SqA1; to <= SqH8; ++to) {
        check(make_move(from, to));
        for (PieceKind k : {Knight, Bishop, Rook, Queen})
          check(make_special_move(Promotion, from, to, k));
        check(make_special_move(EnPassant, from, to));
        check(make_special_move(Castling, from, to));
      }
    for (const ScoredMove& sm : LegalMoveList(b.board))
      EXPECT_TRUE(b.board.is_pseudo_legal(sm.move)) << fen;
  }
}

}  // namespace
