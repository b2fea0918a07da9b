// Where the self-play games of data generation start.
#include "tools/lib/game_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "test_support.h"

namespace {

TEST(Chess960Start, NumbersTheStartPositionsAsTheUsualTable) {
  // The list of the 960 positions, in order.
  std::ifstream in(test_data_path("openings960.epd"));
  ASSERT_TRUE(in) << test_data_path("openings960.epd");
  std::string line;
  for (int n = 0; n < 960 && std::getline(in, line); ++n)
    EXPECT_EQ(chess960_start_fen(n), line) << n;
}

// Checks each number from 0 to 959 by itself, without the table file: legal placement, a FEN that
// survives the board, and no placement twice.
TEST(Chess960Start, EveryPositionIsALegalDistinctStart) {
  std::set<std::string> seen;
  for (int n = 0; n < 960; ++n) {
    const std::string fen = chess960_start_fen(n);
    // The placement alone is the key, so two numbers differing only in later FEN fields would
    // count as one.
    seen.insert(fen.substr(0, fen.find(' ')));
    TestBoard t(fen, true);
    // The last '/' precedes White's back rank, whose eight letters give file indices 0 to 7. For
    // number 518, RNBQKBNR, the bishops are on 2 and 5, of different parity, and the king on 4
    // lies between rooks on 0 and 7.
    const std::string back_rank = fen.substr(fen.rfind('/') + 1, 8);
    const std::size_t king = back_rank.find('K');
    // Bishops on squares of both colours, the king between the rooks.
    EXPECT_NE(back_rank.find('B') % 2, back_rank.rfind('B') % 2) << fen;
    EXPECT_LT(back_rank.find('R'), king) << fen;
    EXPECT_GT(back_rank.rfind('R'), king) << fen;
    // All four castling rights are read, and the FEN reads back as written.
    EXPECT_EQ(t.board.to_fen(), fen) << n;
  }
  EXPECT_EQ(seen.size(), 960u);
  // Number 518 is the classical setup, here with castling rights written as rook files.
  EXPECT_EQ(chess960_start_fen(518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
}

TEST(GameStarts, BookGamesDrawTheSameOpeningWhateverTheOtherShares) {
  const std::vector<std::string> book = {"book 0", "book 1", "book 2", "book 3", "book 4"};
  GameStartSettings only_book, mixed;
  mixed.chess960_share = 0.3;
  mixed.startpos_share = 0.2;
  const GameStarts a(only_book, book, {}), b(mixed, book, {});
  int chess960 = 0, startpos = 0;
  const int games = 4000;
  // Odd seeds from 1 to 7999 make exactly 4000 games.
  for (std::uint64_t seed = 1; seed < 2 * games; seed += 2) {
    XorShiftRng rng_a(seed), rng_b(seed);
    const GameStart sa = a.choose(seed, rng_a), sb = b.choose(seed, rng_b);
    EXPECT_EQ(sa.fen.rfind("book", 0), 0u);
    EXPECT_EQ(sa.min_ply, 12);
    EXPECT_EQ(sa.random_window, 0);
    EXPECT_TRUE(sa.random_prefix >= 1 && sa.random_prefix <= 6);
    if (sb.chess960) {
      ++chess960;
      EXPECT_EQ(sb.random_prefix, 0);
      EXPECT_EQ(sb.random_window, 8);
      EXPECT_EQ(sb.min_ply, 1);
      TestBoard t(sb.fen, true);
      EXPECT_EQ(t.board.to_fen(), sb.fen);
    } else if (sb.fen.rfind("book", 0) != 0) {
      ++startpos;
      EXPECT_EQ(sb.fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
      EXPECT_EQ(sb.random_window, 8);
    } else {
      // The same game as without the other kinds, down to the random plies after it.
      EXPECT_EQ(sb.fen, sa.fen);
      EXPECT_EQ(sb.random_prefix, sa.random_prefix);
      // Equal next numbers show that both choosers left their generators in the same state.
      EXPECT_EQ(rng_a.next(), rng_b.next());
    }
  }
  // Expects 1200 Chess960 games and 800 from the start position, each within 200.
  EXPECT_NEAR(chess960, 0.3 * games, 0.05 * games);
  EXPECT_NEAR(startpos, 0.2 * games, 0.05 * games);
}

// With a share of 1 every game must be Chess960, so the ordinary "book" entry must not turn up in
// any of the 100 seeds.
TEST(GameStarts, Chess960GamesComeFromTheirBookWhenGiven) {
  GameStartSettings settings;
  settings.chess960_share = 1;
  const GameStarts starts(settings, {"book"}, {"960 a", "960 b"});
  for (std::uint64_t seed = 1; seed < 200; seed += 2) {
    XorShiftRng rng(seed);
    const GameStart s = starts.choose(seed, rng);
    EXPECT_TRUE(s.chess960);
    EXPECT_TRUE(s.fen == "960 a" || s.fen == "960 b") << s.fen;
  }
}

}  // namespace
