// Making and taking back moves keeps every incremental field exact.
#include <gtest/gtest.h>

#include "board/movegen.h"
#include "test_support.h"

namespace {

// The square is recorded only if an enemy pawn stands beside the pushed one: nothing is next to
// e4, but the white pawn on e5 can take on f6. Comparing with a board set from the FEN shows that
// the key gains and loses the en passant part in step.
TEST(MakeMove, DoubleStepSetsEnPassantOnlyNextToAnEnemyPawn) {
  TestBoard b(StartFen);
  b.play({"e2e4"});
  EXPECT_EQ(b.board.en_passant_square(), NoSquare);
  b.play({"d7d5", "e4e5", "f7f5"});
  EXPECT_EQ(b.board.en_passant_square(), SqF6);
  EXPECT_EQ(b.board.key(), TestBoard(b.board.to_fen()).board.key());
  b.play({"b1c3"});
  EXPECT_EQ(b.board.en_passant_square(), NoSquare);
  EXPECT_EQ(b.board.key(), TestBoard(b.board.to_fen()).board.key());
}

TEST(MakeMove, CastlingMovesKingAndRook) {
  TestBoard b("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  b.play({"e1g1"});
  EXPECT_EQ(b.board.piece_at(SqG1), WhiteKing);
  EXPECT_EQ(b.board.piece_at(SqF1), WhiteRook);
  EXPECT_TRUE(b.board.empty(SqE1));
  EXPECT_TRUE(b.board.empty(SqH1));
  EXPECT_EQ(b.board.castling_rights(), BlackRights);
  // Two pieces changed squares, the king and the rook, though it was one move.
  EXPECT_EQ(b.board.state()->dirty.count, 2);
  EXPECT_EQ(b.board.key(), TestBoard(b.board.to_fen()).board.key());

  // Chess960: king f1 and rook g1 overlap their destinations.
  TestBoard c("4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true);
  // Parsed before playing, as the text is read against the current position and take_back needs
  // the same code afterwards.
  const Move castle = parse_move(c.board, "f1g1");
  ASSERT_EQ(castle, make_special_move(Castling, SqF1, SqG1));
  // King and rook swap squares here, so both must be lifted before either is put down; otherwise
  // the second removal would take away a piece just placed.
  c.play({"f1g1"});
  EXPECT_EQ(c.board.piece_at(SqG1), WhiteKing);
  EXPECT_EQ(c.board.piece_at(SqF1), WhiteRook);
  EXPECT_EQ(c.board.castling_rights(), 0);
  c.board.take_back(castle);
  EXPECT_EQ(c.board.piece_at(SqF1), WhiteKing);
  EXPECT_EQ(c.board.piece_at(SqG1), WhiteRook);
}

TEST(MakeMove, CapturePromotionUpdatesMaterial) {
  TestBoard b("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  const Value white_before = b.board.non_pawn_material(White);
  b.play({"b7a8n"});
  const DirtyPieces& d = b.board.state()->dirty;
  // The records are the pawn, which leaves the board, the captured rook, and the knight, which
  // comes from nowhere. NoSquare marks the missing end of a move.
  EXPECT_EQ(d.count, 3);
  EXPECT_EQ(d.piece[0], WhitePawn);
  EXPECT_EQ(d.to[0], NoSquare);
  EXPECT_EQ(d.piece[1], BlackRook);
  EXPECT_EQ(d.piece[2], WhiteKnight);
  EXPECT_EQ(d.from[2], NoSquare);
  EXPECT_EQ(b.board.non_pawn_material(White), white_before + KnightValueMg);
  EXPECT_EQ(b.board.non_pawn_material(Black), 0);
  TestBoard fen(b.board.to_fen());
  EXPECT_EQ(b.board.material_key(), fen.board.material_key());
  EXPECT_EQ(b.board.pawn_key(), fen.board.pawn_key());
  EXPECT_EQ(b.board.key(), fen.board.key());
}

TEST(MakeMove, RepetitionDistance) {
  TestBoard b(StartFen);
  b.play({"g1f3", "g8f6", "f3g1", "f6g8"});
  // The distance in plies back to the same position.
  EXPECT_EQ(b.board.state()->repetition, 4);
  b.play({"g1f3", "g8f6", "f3g1", "f6g8"});
  // Still 4 plies back, but negative because that earlier position was itself a repetition, which
  // makes this the third occurrence.
  EXPECT_EQ(b.board.state()->repetition, -4);
}

TEST(MakeMove, NullMoveClearsEnPassantAndStopsRepetitionSearch) {
  TestBoard b("4k3/8/8/8/3p4/8/4P3/4K3 w - - 3 1");
  b.play({"e2e4"});
  ASSERT_EQ(b.board.en_passant_square(), SqE3);
  const HashKey before = b.board.key();
  BoardState null_state;
  b.board.play_null(null_state);
  EXPECT_EQ(b.board.en_passant_square(), NoSquare);
  // Passing flips the side and removes the e-file's en passant part, file index 4; no piece term
  // changes.
  EXPECT_EQ(b.board.key(), before ^ Zobrist.side ^ Zobrist.en_passant[4]);
  // The pawn move reset the counter from 3 to 0, and the null move counts as one ply.
  EXPECT_EQ(b.board.rule50(), 1);
  EXPECT_EQ(b.board.state()->plies_from_null, 0);
  EXPECT_EQ(b.board.side_to_move(), White);
  b.board.take_back_null();
  EXPECT_EQ(b.board.key(), before);
}

TEST(MakeMove, TakeBackRestoresEverything) {
  TestBoard b(KiwipeteFen);
  const std::string fen = b.board.to_fen();
  const HashKey key = b.board.key();
  const TaperedScore psq = b.board.psq_score();
  for (const ScoredMove& sm : LegalMoveList(b.board)) {
    // A new state for each move, which stays in scope until that move is taken back.
    BoardState st;
    b.board.play_move(sm.move, st);
    b.board.take_back(sm.move);
    EXPECT_EQ(b.board.to_fen(), fen) << format_move(sm.move, false);
    EXPECT_EQ(b.board.key(), key);
    EXPECT_EQ(b.board.psq_score(), psq);
  }
}

}  // namespace
