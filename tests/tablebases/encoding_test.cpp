// The index tables of the tablebase encoding.
#include "tablebases/encoding.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Tablebases;

// Builds the index tables, then checks single entries and value ranges that can be worked out by
// hand.
TEST(TablebaseEncoding, Tables) {
  init_encoding_tables();
  // ChooseTable[k][n] counts the ways to pick k from n: 2 from 10 is 45, 3 from 2 is 0.
  EXPECT_EQ(ChooseTable[5][63], 7028847u);
  EXPECT_EQ(ChooseTable[2][10], 45u);
  EXPECT_EQ(ChooseTable[3][2], 0u);

  std::set<int> pairs;
  int largest = 0;
  for (int t = 0; t < 10; ++t)
    for (Square s = SqA1; s <= SqH8; ++s) {
      pairs.insert(KingPairIndex[t][s]);
      largest = std::max(largest, KingPairIndex[t][s]);
    }
  // 462 distinct values with 461 as the largest fill 0 to 461 without a gap, provided none is
  // negative.
  EXPECT_EQ(pairs.size(), 462u);
  EXPECT_EQ(largest, 461);

  EXPECT_EQ(TriangleIndex[SqB1], 0);
  EXPECT_EQ(TriangleIndex[SqD4], 9);
  EXPECT_EQ(BelowDiagonalIndex[SqB1], 0);
  EXPECT_EQ(BelowDiagonalIndex[SqH7], 27);

  EXPECT_EQ(PawnOrder[SqA2], 47);
  EXPECT_EQ(PawnOrder[SqH2], 46);
  EXPECT_EQ(PawnOrder[SqA3], 45);
  EXPECT_EQ(PawnOrder[SqA7], 37);
  EXPECT_EQ(PawnOrder[SqH7], 36);
  EXPECT_EQ(PawnOrder[SqB2], 35);
  EXPECT_EQ(PawnOrder[SqD7], 1);
  EXPECT_EQ(PawnOrder[SqE7], 0);
  // One leading pawn: six squares per file.
  EXPECT_EQ(PawnLeadCount[1][0], 6);
  EXPECT_EQ(PawnLeadOrder[1][SqA4], 2);
}

}  // namespace
