// Setting positions from FEN and writing them back.
#include <gtest/gtest.h>

#include "board/movegen.h"
#include "board/perft.h"
#include "test_support.h"

namespace {

TEST(Fen, RoundTrips) {
  const char* fens[] = {
      StartFen,
      KiwipeteFen,
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 17 40",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
  };
  for (const char* fen : fens) EXPECT_EQ(TestBoard(fen).board.to_fen(), fen);
  TestBoard start(StartFen);
  EXPECT_EQ(start.board.game_ply(), 0);
  EXPECT_EQ(start.board.rule50(), 0);
  EXPECT_EQ(start.board.psq_score(), 0);
}

TEST(Fen, DeadEnPassantSquareIsDroppedAndKeyMatchesPlayedMove) {
  TestBoard fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(fen.board.en_passant_square(), NoSquare);
  EXPECT_EQ(fen.board.to_fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  TestBoard played(StartFen);
  played.play({"e2e4"});
  EXPECT_EQ(played.board.key(), fen.board.key());
  EXPECT_EQ(played.board.rule50(), 0);
}

TEST(Fen, EnPassantSquareKeptOnlyWhenTheCaptureCanBeLegal) {
  struct Case {
    const char* fen;
    Square ep;
  } cases[] = {
      // A live capture.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", SqD6},
      // The pushed pawn shields our king on the e-file: the king shares the file, kept.
      {"3r3k/8/8/3pP3/8/8/8/3K4 w - d6 0 1", SqD6},
      // The pushed pawn shields our king on a diagonal from a bishop: dropped.
      {"k7/1b6/8/3pP3/8/5K2/8/8 w - d6 0 1", NoSquare},
      // No pawn can take.
      {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 1", NoSquare},
      // The square behind is occupied.
      {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6 0 1", NoSquare},
      // Wrong rank for the side to move.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", NoSquare},
  };
  for (auto c : cases) EXPECT_EQ(TestBoard(c.fen).board.en_passant_square(), c.ep) << c.fen;
}

TEST(Fen, ChessNineSixtyCastlingLetters) {
  const char* fen = "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1";
  TestBoard b960(fen, true);
  EXPECT_EQ(b960.board.castling_rook_square(WhiteKingSide), SqH1);
  EXPECT_EQ(b960.board.castling_rook_square(WhiteQueenSide), SqF1);
  EXPECT_EQ(b960.board.castling_rook_square(BlackKingSide), SqH8);
  EXPECT_EQ(b960.board.castling_rook_square(BlackQueenSide), SqF8);
  EXPECT_EQ(b960.board.to_fen(), fen);
  // Read as standard chess, the kings stand off e1/e8: no right can be used.
  EXPECT_EQ(TestBoard(fen, false).board.to_fen(),
            "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w - - 0 1");
}

TEST(Fen, CastlingLettersWithoutARookAreIgnored) {
  EXPECT_EQ(TestBoard("4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1").board.castling_rights(), 0);
  EXPECT_EQ(TestBoard("4k3/8/8/8/8/8/8/R3K3 w KQA - 0 1").board.castling_rights(), WhiteQueenSide);
  // The king must stand on its first rank.
  EXPECT_EQ(TestBoard("4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1").board.castling_rights(), 0);
}

// Rights are read for the rules in force: standard chess castles only from the
// initial squares, Chess960 with the named rook on either side of the king.
TEST(Fen, CastlingRightsFollowTheRulesInForce) {
  struct Case {
    const char* fen;
    bool chess960;
    const char* castling;  // as written back
  } cases[] = {
      {"Rr4k1/8/r7/2K5/8/8/8/8 b b - 0 11", false, "-"},
      {"Rr4k1/8/r7/2K5/8/8/8/8 b b - 0 11", true, "b"},
      {"4r3/3k4/8/8/8/8/6PP/qR1K1R2 w FB - 0 1", false, "-"},
      {"4r3/3k4/8/8/8/8/6PP/qR1K1R2 w FB - 0 1", true, "FB"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false, "KQkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, "HAha"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", false, "-"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", true, "GBgb"},
      {"r3k3/8/8/8/8/8/8/R2K3R w KQq - 0 1", false, "q"},  // king off e1
      // 'K' and 'Q' look only on their side of the king, for the outermost rook.
      {"4k3/8/8/8/8/8/8/R6K w K - 0 1", true, "-"},
      {"4k3/8/8/8/8/8/8/KR6 w Q - 0 1", true, "-"},
      {"4k3/8/8/8/8/8/8/1RK2RR1 w KQ - 0 1", true, "GB"},
      // One rook per side: the first letter for it wins.
      {"4k3/8/8/8/8/8/8/4K1RR w GH - 0 1", true, "G"},
      {"4k3/8/8/8/8/8/8/4K1RR w HG - 0 1", true, "H"},
  };
  for (auto c : cases) {
    std::istringstream fields(TestBoard(c.fen, c.chess960).board.to_fen());
    std::string placement, side, castling;
    fields >> placement >> side >> castling;
    EXPECT_EQ(castling, c.castling) << c.fen << (c.chess960 ? " (960)" : "");
  }
}

TEST(Fen, GamePlyFromMoveNumber) {
  struct Case {
    const char* fen;
    int ply;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},   {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 20", 38}, {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
      {"4k3/8/8/8/8/8/8/4K3 b - -", 1},
  };
  for (auto c : cases) EXPECT_EQ(TestBoard(c.fen).board.game_ply(), c.ply) << c.fen;
}

TEST(Fen, KeysDependOnlyOnWhatTheyDescribe) {
  // Reached in two move orders, and set from its FEN: one key.
  TestBoard a(StartFen), b(StartFen);
  a.play({"g1f3", "g8f6", "b1c3", "b8c6"});
  b.play({"b1c3", "b8c6", "g1f3", "g8f6"});
  EXPECT_EQ(a.board.key(), b.board.key());
  EXPECT_EQ(a.board.key(), TestBoard(a.board.to_fen()).board.key());
  // Material keys count pieces, not squares.
  EXPECT_EQ(TestBoard("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").board.material_key(),
            TestBoard("4k2R/8/8/8/8/8/8/4K3 w - - 0 1").board.material_key());
  EXPECT_NE(TestBoard("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").board.material_key(),
            TestBoard("4k3/8/8/8/8/8/8/N3K3 w - - 0 1").board.material_key());
}

TEST(Fen, GarbageNeverCorruptsTheBoard) {
  const char* fens[] = {"",
                        "x",
                        "pppppppppppppppppppppppppppppppp/",
                        "99999999999/8/8",
                        "8/8/8/8/8/8/8/8 w KQkq e3 -5 -7",
                        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99999999999999999999 "
                        "99999999999999999"};
  for (const char* fen : fens) {
    TestBoard b(fen);
    Bitboard all = 0;
    for (Square s = SqA1; s <= SqH8; ++s)
      if (!b.board.empty(s)) all |= SquareBit[s];
    EXPECT_EQ(all, b.board.occupancy()) << fen;
    EXPECT_EQ(b.board.pieces(White) | b.board.pieces(Black), b.board.occupancy()) << fen;
  }
  EXPECT_EQ(TestBoard(fens[5]).board.rule50(), 1000000);
}

// Inputs the FEN fuzz harness found (castling fields that named rooks the
// written FEN did not): the written FEN reads back to the same position, with
// the same perft 2, and every move's text parses back to that move.
TEST(Fen, FuzzFindsReadBackToTheSamePosition) {
  struct Case {
    bool chess960;
    std::string text;
  };
  const Case cases[] = {
      {false, std::string("4k3/8/8/8/8//KR/3882R \0\0\x7f\xfe\xe4"
                          "Bk|w# KQ - 99 80",
                          43)},
      {false, std::string("1r2\x01k3r14\0/K1R1w  GBgb Bg1", 26)},
      {false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R2K2R1 w KQkq - 0 1"},
      {false, "4k3/8/8/8/8/8/8/KR5R b KQ - 0 1"},
  };
  for (const Case& c : cases) {
    TestBoard read(c.text, c.chess960);
    if (position_problem(read.board)) continue;
    const std::string fen = read.board.to_fen();
    TestBoard again(fen, c.chess960);
    EXPECT_EQ(again.board.to_fen(), fen);
    EXPECT_EQ(perft_count(again.board, 2), perft_count(read.board, 2)) << fen;
    for (const ScoredMove& sm : LegalMoveList(read.board))
      EXPECT_EQ(parse_move(read.board, format_move(sm.move, c.chess960)), sm.move) << fen;
  }
}

}  // namespace
