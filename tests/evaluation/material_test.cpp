// Material table: phase, imbalance, rules attached and default scale factors.
#include "evaluation/material.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(MaterialTable, StartPosition) {
  TestBoard b(StartFen);
  MaterialRecord* m = probe_material(b.board, b.owner);
  EXPECT_EQ(m->phase, 128);
  EXPECT_EQ(m->imbalance, 0);
  EXPECT_EQ(m->value_rule, nullptr);
  EXPECT_EQ(probe_material(b.board, b.owner), m);  // the second probe hits
}

TEST(MaterialTable, Phase) {
  EXPECT_EQ(game_phase(3915), 0);
  EXPECT_EQ(game_phase(1000), 0);
  EXPECT_EQ(game_phase(9586), 63);
  EXPECT_EQ(game_phase(16604), 128);
}

TEST(MaterialTable, RulesAndDefaultScales) {
  struct Case {
    const char* fen;
    bool value_rule;
    int scale_w, scale_b;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", true, 64, 64},     // lone king: value rule
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", false, 0, 0},      // a knight cannot win
      {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, 14, 14},   // rook against rook
      {"r3k3/8/8/8/8/8/8/RR2K3 w - - 0 1", false, 64, 14},  // two rooks against one
      {"4k3/8/8/8/8/8/8/1B2K3 w - - 0 1", false, 0, 0},
  };
  for (auto c : cases) {
    TestBoard b(c.fen);
    MaterialRecord* m = probe_material(b.board, b.owner);
    EXPECT_EQ(m->value_rule != nullptr, c.value_rule) << c.fen;
    if (c.value_rule) continue;
    EXPECT_EQ(m->default_scale[White], c.scale_w) << c.fen;
    EXPECT_EQ(m->default_scale[Black], c.scale_b) << c.fen;
  }
  TestBoard pawns_only("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1");
  EXPECT_EQ(probe_material(pawns_only.board, pawns_only.owner)->scale_rule[White],
            &GenericEndgames::pawns_vs_king[White]);
  TestBoard pawn_each("4k3/p7/8/8/8/8/P7/4K3 w - - 0 1");
  EXPECT_EQ(probe_material(pawn_each.board, pawn_each.owner)->scale_rule[Black],
            &GenericEndgames::pawn_vs_pawn[Black]);
  TestBoard queen_rook("4k3/8/8/8/8/8/5rp1/Q3K3 w - - 0 1");
  EXPECT_EQ(probe_material(queen_rook.board, queen_rook.owner)->scale_rule[White],
            &GenericEndgames::queen_vs_rook_pawns[White]);
}

TEST(MaterialTable, ImbalanceFavoursTheBishopPair) {
  // Two bishops against bishop and knight, otherwise equal.
  TestBoard b("1n2kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1");
  // (1419 + 2 * 60 - (-49 + 46) - (75 + 10)) / 16 and likewise for the end game.
  EXPECT_EQ(probe_material(b.board, b.owner)->imbalance, make_score(1457 / 16, 1467 / 16));
}

}  // namespace
