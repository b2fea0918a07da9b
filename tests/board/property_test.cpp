// Random games from the perft positions: every incremental field must equal
// the one recomputed from the FEN, and taking moves back restores everything.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "board/movegen.h"
#include "test_support.h"

namespace {

// The defaulted comparison covers every member, arrays element by element, so a field added here
// joins both the recomputation check and the take-back check, provided snapshot() fills it.
struct Snapshot {
  std::string fen;
  HashKey key, pawn_key, material_key;
  Value npm[2];
  TaperedScore psq;
  Bitboard checkers, blockers[2], pinners[2], check_squares[8];
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const Board& b) {
  Snapshot s{b.to_fen(),
             b.key(),
             b.pawn_key(),
             b.material_key(),
             {b.non_pawn_material(White), b.non_pawn_material(Black)},
             b.psq_score(),
             b.checkers(),
             {b.blockers(White), b.blockers(Black)},
             {b.pinners(White), b.pinners(Black)},
             {}};
  // The array is indexed by piece kind and has more slots than kinds; the empty initialiser leaves
  // the unused ones zero, so they compare equal.
  for (PieceKind k = Pawn; k <= King; ++k) s.check_squares[k] = b.check_squares(k);
  return s;
}

// Yields the text before the first ';' as the FEN, with true when ";960" occurs in the line. An
// unreadable file gives an empty list, which the final count in the test turns into a failure.
std::vector<std::pair<std::string, bool>> suite_positions() {
  std::vector<std::pair<std::string, bool>> out;
  std::ifstream file(test_data_path("perft.epd"));
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#')
      out.emplace_back(line.substr(0, line.find(';')), line.find(";960") != std::string::npos);
  return out;
}

TEST(BoardProperties, IncrementalStateEqualsRecomputedAlongRandomGames) {
  // The fixed seed and plain remainders, rather than a library distribution, make each run play
  // the same games.
  std::mt19937 rng(20261221);
  int checked = 0;
  for (const auto& [fen, chess960] : suite_positions()) {
    for (int game = 0; game < 3; ++game) {
      TestBoard b(fen, chess960);
      std::vector<Move> played;
      std::vector<Snapshot> before;
      for (int ply = 0; ply < 80; ++ply) {
        LegalMoveList moves(b.board);
        if (!moves.size()) break;
        // Captures, promotions and castling are rare at random; favour them.
        std::vector<Move> special;
        // En passant, castling and promotion are found by their move kind, ordinary captures by
        // the occupied target square.
        for (const ScoredMove& sm : moves)
          if (move_kind(sm.move) != NormalMove || !b.board.empty(move_to(sm.move)))
            special.push_back(sm.move);
        // With special moves present, about one draw in three picks among them; otherwise the
        // choice is uniform over all legal moves, special ones included.
        const Move m = !special.empty() && rng() % 3 == 0
                           ? special[rng() % special.size()]
                           : moves.begin()[rng() % moves.size()].move;
        before.push_back(snapshot(b.board));
        played.push_back(m);
        // Must be asked before the move is played, since it predicts from the old position what
        // in_check() reports afterwards.
        const bool checking = b.board.is_checking_move(m);
        b.board.play_move(m, *b.states->push());
        ASSERT_EQ(checking, b.board.in_check()) << b.board.to_fen();

        TestBoard fresh(b.board.to_fen(), chess960);
        Snapshot got = snapshot(b.board), want = snapshot(fresh.board);
        // Single fields are compared first so that a failure names the culprit; the whole
        // comparison at the end adds blockers, pinners and check squares.
        ASSERT_EQ(got.fen, want.fen);
        ASSERT_EQ(got.key, want.key) << got.fen;
        ASSERT_EQ(got.pawn_key, want.pawn_key) << got.fen;
        ASSERT_EQ(got.material_key, want.material_key) << got.fen;
        ASSERT_EQ(got.npm[0], want.npm[0]) << got.fen;
        ASSERT_EQ(got.npm[1], want.npm[1]) << got.fen;
        ASSERT_EQ(got.psq, want.psq) << got.fen;
        ASSERT_EQ(got.checkers, want.checkers) << got.fen;
        ASSERT_TRUE(got == want) << got.fen;
        ++checked;
      }
      // The test happens before the decrement, so the unsigned index runs from size - 1 down to 0
      // and an empty game skips the loop. before[i] was taken just before played[i].
      for (std::size_t i = played.size(); i-- > 0;) {
        b.board.take_back(played[i]);
        ASSERT_TRUE(snapshot(b.board) == before[i]) << before[i].fen;
      }
    }
  }
  // Guards against passing without testing anything, for instance when no positions were loaded.
  EXPECT_GT(checked, 10000);
}

}  // namespace
