// Encodings, attack tables and piece-square entries.
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "board/piece_square.h"

namespace {

TEST(TaperedScore, PacksAndUnpacksBothHalves) {
  struct Case {
    int mg, eg;
  } cases[] = {{-1, 1}, {-32768, -1}, {32767, -32768}, {0, 0}, {126, 208}, {-5, -7}};
  for (auto [mg, eg] : cases) {
    TaperedScore s = make_score(mg, eg);
    EXPECT_EQ(mg_part(s), mg) << mg << "," << eg;
    EXPECT_EQ(eg_part(s), eg) << mg << "," << eg;
  }
  // The second half counts in units of 65536 and the first is added to it, so (-1, 1) becomes
  // 65536 - 1. The upper 16 bits then hold 0, and eg_part must undo that borrow to return 1.
  EXPECT_EQ(make_score(-1, 1), 65535);
  // One multiplication scales both halves: (5 * 65536 - 3) * 4 = 20 * 65536 - 12.
  EXPECT_EQ(eg_part(scale_score(make_score(-3, 5), 4)), 20);
  EXPECT_EQ(mg_part(scale_score(make_score(-3, 5), 4)), -12);
}

TEST(MoveCode, MatchesTheFixedLayout) {
  // The origin is stored times 64 and the target added: e2 is 12 and e4 is 28, so 12 * 64 + 28 =
  // 796.
  EXPECT_EQ(make_move(SqE2, SqE4), 796);
  // The squares give 52 * 64 + 60 = 3388, the promotion kind adds 1 << 14 and the queen 3 << 12.
  EXPECT_EQ(make_special_move(Promotion, SqE7, SqE8, Queen), 32060);
  // The target is the rook's square, not the king's destination: 3 << 14 plus 4 * 64 + 7.
  EXPECT_EQ(make_special_move(Castling, SqE1, SqH1), 49415);
  EXPECT_EQ(promotion_kind(32060), Queen);
  EXPECT_EQ(move_kind(49415), Castling);
  EXPECT_FALSE(is_real_move(MoveNone));
  EXPECT_FALSE(is_real_move(MoveNull));
  EXPECT_EQ(PieceLetters[7], ' ');
  EXPECT_EQ(PieceLetters[8], ' ');
  EXPECT_EQ(PieceLetters[BlackKing], 'k');
}

Bitboard squares(std::initializer_list<Square> list) {
  Bitboard b = 0;
  for (Square s : list) b |= SquareBit[s];
  return b;
}

TEST(Bitboards, CountsAndDistances) {
  EXPECT_EQ(count_bits(~0ULL), 64);
  EXPECT_EQ(count_bits(0x8000000000000001ULL), 2);
  EXPECT_EQ(DistanceTable[SqA1][SqH8], 7);
  EXPECT_EQ(DistanceTable[SqA1][SqB3], 2);
}

// A slider's attacks include the first blocker and stop there. LineThrough runs from edge to edge,
// while between_squares leaves out both ends and takes them in either order; squares that share no
// line give 0.
TEST(Bitboards, AttackTables) {
  struct Case {
    const char* name;
    Bitboard got, want;
  } cases[] = {
      {"knight a1", EmptyBoardAttacks[Knight][SqA1], squares({SqB3, SqC2})},
      {"knight h8", EmptyBoardAttacks[Knight][SqH8], squares({SqF7, SqG6})},
      {"king a1", EmptyBoardAttacks[King][SqA1], squares({SqA2, SqB1, SqB2})},
      {"white pawn a2", PawnAttackTable[White][SqA2], squares({SqB3})},
      {"black pawn h7", PawnAttackTable[Black][SqH7], squares({SqG6})},
      {"white pawn h8", PawnAttackTable[White][SqH8], 0},
      {"rook a1 blocked", rook_attacks(SqA1, squares({SqA3, SqC1})),
       squares({SqA2, SqA3, SqB1, SqC1})},
      {"bishop c1 blocked", bishop_attacks(SqC1, squares({SqE3})),
       squares({SqB2, SqA3, SqD2, SqE3})},
      {"line a1 c3", LineThrough[SqA1][SqC3], 0x8040201008040201ULL},
      {"line a1 b3", LineThrough[SqA1][SqB3], 0},
      {"between a1 d4", between_squares(SqA1, SqD4), squares({SqB2, SqC3})},
      {"between a1 b2", between_squares(SqA1, SqB2), 0},
      {"between a1 b3", between_squares(SqA1, SqB3), 0},
      {"between h1 h8", between_squares(SqH8, SqH1), FileHBits & ~squares({SqH1, SqH8})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// 64 minus the shift is the number of index bits, one per square whose occupancy matters. Edge
// squares at the end of a ray don't count: a rook on a1 has 6 + 6, on d4 5 + 5.
TEST(Bitboards, MagicBlocksHaveTheirSizes) {
  EXPECT_EQ(64 - RookMagicSet[SqA1].shift, 12u);
  EXPECT_EQ(64 - RookMagicSet[SqD4].shift, 10u);
  EXPECT_EQ(64 - BishopMagicSet[SqA1].shift, 6u);
  EXPECT_EQ(64 - BishopMagicSet[SqD4].shift, 9u);
  // Blocks are contiguous: the last block ends at the table's end.
  EXPECT_EQ(RookMagicSet[SqH8].attacks + (1 << (64 - RookMagicSet[SqH8].shift)) -
                RookMagicSet[SqA1].attacks,
            102400);
  EXPECT_EQ(BishopMagicSet[SqH8].attacks + (1 << (64 - BishopMagicSet[SqH8].shift)) -
                BishopMagicSet[SqA1].attacks,
            5248);
}

// A black entry is the negated white entry of the square mirrored across the ranks, e4 to e5, so
// mirrored pieces cancel in a sum.
TEST(PieceSquare, EntriesAndMirror) {
  struct Case {
    Piece pc;
    Square s;
    int mg, eg;
  } cases[] = {
      {WhiteKnight, SqG1, 689, 789}, {BlackKnight, SqG8, -689, -789}, {WhiteKing, SqG1, 327, 45},
      {BlackKing, SqG8, -327, -45},  {WhitePawn, SqE4, 165, 194},     {BlackPawn, SqE5, -165, -194},
  };
  for (auto c : cases) {
    EXPECT_EQ(mg_part(piece_square[c.pc][c.s]), c.mg) << c.pc << " " << c.s;
    EXPECT_EQ(eg_part(piece_square[c.pc][c.s]), c.eg) << c.pc << " " << c.s;
  }
}

}  // namespace
