// Pawn structure table and king shelter.
#include "evaluation/pawns.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(PawnTable, StartPosition) {
  TestBoard b(StartFen);
  PawnRecord* p = probe_pawns(b.board, b.owner);
  // Every pawn is an opposed phalanx member on relative rank 1: (10, -2) each.
  EXPECT_EQ(p->structure[White], make_score(80, -16));
  EXPECT_EQ(p->structure[Black], make_score(80, -16));
  EXPECT_EQ(p->passers[White] | p->passers[Black], 0u);
  EXPECT_EQ(p->jammed_count, 0);
}

TEST(PawnTable, StructurePenalties) {
  struct Case {
    const char* fen;
    int mg, eg;
  } cases[] = {
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -16, -39},  // isolated, unopposed
      {"4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", -3, -15},  // isolated, opposed
      // e3: isolated, unopposed, doubled and unfixed; e2: isolated, unopposed.
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -(16 + 13 + 20) - 16, -(39 + 51 + 7) - 39},
  };
  for (auto c : cases) {
    TestBoard b(c.fen);
    EXPECT_EQ(probe_pawns(b.board, b.owner)->structure[White], make_score(c.mg, c.eg)) << c.fen;
  }
}

TEST(PawnTable, PassedPawns) {
  TestBoard b("4k3/8/8/3P4/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(probe_pawns(b.board, b.owner)->passers[White], SquareBit[SqD5]);
  TestBoard stopped("4k3/2p5/8/3P4/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(probe_pawns(stopped.board, stopped.owner)->passers[White], 0u);
}

TEST(PawnTable, ShelterWithoutPawns) {
  TestBoard b("4k3/8/8/8/8/8/8/6K1 w - - 0 1");
  // No pawns: nearest pawn distance 6 costs (0, 96); open files cost the rest.
  const TaperedScore s = probe_pawns(b.board, b.owner)->shelter(White, b.board);
  EXPECT_EQ(eg_part(s), 5 + 4 - 96);
}

TEST(PawnTable, ShelterFollowsCastlingRights) {
  TestBoard with_rights("r3k2r/8/8/8/8/8/PPP5/R3K2R w KQkq - 0 1");
  TestBoard without("r3k2r/8/8/8/8/8/PPP5/R3K2R w kq - 0 1");
  ASSERT_EQ(with_rights.board.pawn_key(), without.board.pawn_key());
  PawnRecord* p = probe_pawns(with_rights.board, with_rights.owner);
  const TaperedScore castled = p->shelter(White, with_rights.board);
  const TaperedScore stuck =
      probe_pawns(without.board, without.owner)->shelter(White, without.board);
  EXPECT_GT(mg_part(castled), mg_part(stuck));  // the queen side home counts only with its right
}

}  // namespace
