// The king-and-pawn bitbase and the specialised endgame rules.
#include "evaluation/endgame.h"

#include <gtest/gtest.h>

#include "evaluation/classical.h"
#include "evaluation/kpk_bitbase.h"
#include "evaluation/material.h"
#include "test_support.h"

namespace {

Value classical(const char* fen) {
  TestBoard b(fen);
  return Eval::classical_value(b.board, b.owner);
}

TEST(KpkBitbase, Construction) {
  EXPECT_EQ(KpkBitbase::count_wins(), 111282);
  EXPECT_EQ(kpk_passes, 15);  // the 15th pass is the first without change
}

TEST(EndgameRegistry, MaterialNamesBuildTheirFens) {
  EXPECT_EQ(fen_of_material_name("KBPPKB", Black), "8/KB6/8/8/8/8/kbpp4/8 w - - 0 10");
  EXPECT_EQ(fen_of_material_name("KRPKR", White), "8/kr6/8/8/8/8/KRP5/8 w - - 0 10");
  EXPECT_EQ(material_key_of_name("KRPKR", White),
            TestBoard("8/1k4r1/8/8/3P4/8/R7/4K3 w - - 0 1").board.material_key());
  EXPECT_NE(EndgameRegistry::lookup_value(material_key_of_name("KPK", Black)), nullptr);
  EXPECT_EQ(EndgameRegistry::lookup_value(material_key_of_name("KPK", Black))->strong_side, Black);
  EXPECT_NE(EndgameRegistry::lookup_scale(material_key_of_name("KBPPKB", White)), nullptr);
  EXPECT_EQ(EndgameRegistry::lookup_value(material_key_of_name("KRPKR", White)), nullptr);
}

TEST(EndgameRules, Values) {
  struct Case {
    const char* name;
    const char* fen;
    Value value;
  } cases[] = {
      // Ke6, Pe5 against Ke8, White to move: won, 10000 + 208 + rank 4.
      {"KPK won", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 10212},
      {"KPK won, seen by the loser", "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -10212},
      {"KPK rook pawn", "k7/P7/8/8/8/8/8/7K w - - 0 1", 0},
      {"KNNK", "4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", 0},
      // Lone king stalemated: nothing to gain.
      {"lone king stalemate", "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0},
      // KBNK: 13660 - 20 * distance(kings) + 420 * how near the weak king is to
      // a corner of the bishop's colour.
      {"KBNK light bishop, light corner", "k7/8/2K5/8/8/8/8/5BN1 w - - 0 1",
       13660 - 20 * 2 + 420 * 7},
      {"KBNK dark bishop, dark corner", "7k/8/5K2/8/8/8/8/4B1N1 w - - 0 1",
       13660 - 20 * 2 + 420 * 7},
      {"KBNK dark bishop, light corner", "k7/8/2K5/8/8/8/8/4B1N1 w - - 0 1",
       13660 - 20 * 2 + 420 * 0},
      // KQKP: c-pawn on its seventh next to its king gives closeness only.
      {"KQKP drawish", "8/8/8/8/8/8/1kp5/4K2Q w - - 0 1", 140 - 20 * 3},
      {"KQKP winning", "8/8/8/8/8/8/1k1p4/4K2Q w - - 0 1", 140 - 20 * 3 + 2474},
      // KRKP: the strong king in front of the pawn wins.
      {"KRKP king in front", "8/8/8/4K3/8/8/4p3/R6k w - - 0 1", 1380 - 3},
  };
  for (auto c : cases) EXPECT_EQ(classical(c.fen), c.value) << c.name;
}

TEST(EndgameRules, LoneKingMateIsAKnownWinWithinBounds) {
  for (const char* fen : {"8/8/8/4k3/8/8/8/Q3K3 w - - 0 1", "8/8/8/4k3/8/8/8/QQQQKQQQ b - - 0 1",
                          "8/8/8/4k3/8/8/8/R3K3 w - - 0 1"}) {
    const Value v = classical(fen);
    const Value for_white = TestBoard(fen).board.side_to_move() == White ? v : -v;
    EXPECT_GE(for_white, ValueKnownWin) << fen;
    EXPECT_LE(for_white, ValueTbWinInMaxPly) << fen;
  }
}

TEST(EndgameRules, ScalingRulesAnswerNoDecisionOutsideTheirPatterns) {
  // Bishop and a-pawn with the wrong bishop and the king in the corner: draw.
  TestBoard wrong_bishop("k7/8/8/8/8/8/P7/2B1K3 w - - 0 1");
  MaterialRecord* m = probe_material(wrong_bishop.board, wrong_bishop.owner);
  ASSERT_EQ(m->scale_rule[White], &GenericEndgames::bishop_pawns[White]);
  EXPECT_EQ(m->scale_factor(wrong_bishop.board, White), ScaleDraw);
  // The right bishop: the rule has nothing to say, the default 64 stands.
  TestBoard right_bishop("k7/8/8/8/8/8/P7/1B2K3 w - - 0 1");
  m = probe_material(right_bishop.board, right_bishop.owner);
  EXPECT_EQ((*m->scale_rule[White])(right_bishop.board), ScaleNoDecision);
  EXPECT_EQ(m->scale_factor(right_bishop.board, White), ScaleNormal);
}

}  // namespace
