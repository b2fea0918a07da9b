// Text forms of values and moves, and reading move text.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Centipawns are v * 100 / 208 cut toward zero, so -207 gives -99. Mate scores count plies from
// 32000 and print full moves: 31997 is 3 plies away, hence mate 2, while 31998 and 31999 both give
// mate 1. One below the mate range still prints as centipawns.
TEST(Notation, Values) {
  struct Case {
    Value v;
    const char* text;
  } cases[] = {
      {208, "cp 100"},    {-207, "cp -99"},    {0, "cp 0"},
      {31999, "mate 1"},  {31998, "mate 1"},   {31997, "mate 2"},
      {-32000, "mate 0"}, {-31998, "mate -1"}, {ValueMateInMaxPly - 1, "cp 15265"},
  };
  for (auto c : cases) EXPECT_EQ(format_value(c.v), c.text) << c.v;
}

TEST(Notation, Moves) {
  const Move castle = make_special_move(Castling, SqE1, SqH1);
  EXPECT_EQ(format_move(castle, false), "e1g1");
  EXPECT_EQ(format_move(castle, true), "e1h1");
  EXPECT_EQ(format_move(make_special_move(Castling, SqE8, SqA8), false), "e8c8");
  EXPECT_EQ(format_move(make_special_move(Promotion, SqE7, SqE8, Knight), false), "e7e8n");
  EXPECT_EQ(format_move(MoveNone, false), "(none)");
  EXPECT_EQ(format_move(MoveNull, false), "0000");

  TestBoard b("4k3/P7/8/8/8/8/8/R3K2R w KQ - 0 1");
  // The promotion letter is accepted in upper case too, although format_move writes it in lower
  // case.
  EXPECT_EQ(parse_move(b.board, "a7a8Q"), make_special_move(Promotion, SqA7, SqA8, Queen));
  EXPECT_EQ(parse_move(b.board, "a7a8n"), make_special_move(Promotion, SqA7, SqA8, Knight));
  EXPECT_EQ(parse_move(b.board, "e1g1"), make_special_move(Castling, SqE1, SqH1));
  EXPECT_EQ(parse_move(b.board, "e1h1"), MoveNone);  // king takes rook only in Chess960
  // The null move's text is not read back as MoveNull; like illegal or empty text it gives
  // MoveNone.
  EXPECT_EQ(parse_move(b.board, "0000"), MoveNone);
  EXPECT_EQ(parse_move(b.board, "e1e3"), MoveNone);
  EXPECT_EQ(parse_move(b.board, ""), MoveNone);
  TestBoard c960("4k3/8/8/8/8/8/8/R3K2R w HA - 0 1", true);
  EXPECT_EQ(parse_move(c960.board, "e1h1"), make_special_move(Castling, SqE1, SqH1));
  EXPECT_EQ(parse_move(c960.board, "e1g1"), MoveNone);  // not a king step either
}

TEST(Notation, WinRates) {
  EXPECT_EQ(win_rate_permille(0, 0), 106);
  // Win, draw and loss in permille; the draw share is what the other two leave, 1000 - 106 - 106 =
  // 788.
  EXPECT_EQ(format_wdl(0, 0), " wdl 106 788 106");
  EXPECT_GT(win_rate_permille(400, 60), 500);
  EXPECT_EQ(win_rate_permille(100000, 0), win_rate_permille(208 * 10, 0));  // clamped at 10 pawns
}

}  // namespace
