// A position and its colour mirror must get the same value from the side to
// move's point of view. This catches most sign and mirroring mistakes. The
// traced evaluation and the evaluator's POPCNT copy must agree with it too.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "board/movegen.h"
#include "evaluation/classical.h"
#include "evaluation/evaluate.h"
#include "test_support.h"

namespace {

std::vector<std::pair<std::string, bool>> test_positions() {
  std::vector<std::pair<std::string, bool>> out;
  std::ifstream file(test_data_path("perft.epd"));
  std::mt19937 rng(4242);
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    const bool chess960 = line.find(";960") != std::string::npos;
    const std::string fen = line.substr(0, line.find(';'));
    out.emplace_back(fen, chess960);
    // Positions from random games: middle games, endgames, odd material.
    for (int game = 0; game < 8; ++game) {
      TestBoard b(fen, chess960);
      const int plies = 4 + rng() % 120;
      for (int ply = 0; ply < plies; ++ply) {
        LegalMoveList moves(b.board);
        if (!moves.size()) break;
        b.board.play_move(moves.begin()[rng() % moves.size()].move, *b.states->push());
        if (ply % 10 == 3) out.emplace_back(b.board.to_fen(), chess960);
      }
      out.emplace_back(b.board.to_fen(), chess960);
    }
  }
  return out;
}

TEST(EvaluationSymmetry, MirroredPositionsEvaluateAlike) {
  int compared = 0;
  for (const auto& [fen, chess960] : test_positions()) {
    TestBoard a(fen, chess960), b(mirror_fen(fen), chess960);
    ASSERT_EQ(a.board.psq_score(), -b.board.psq_score()) << fen;
    EXPECT_EQ(Eval::classical_value(a.board, a.owner), Eval::classical_value(b.board, b.owner))
        << fen;
    EXPECT_EQ(Eval::evaluate_board(a.board, a.owner, test_network()),
              Eval::evaluate_board(b.board, b.owner, test_network()))
        << fen;
    ++compared;
  }
  EXPECT_GT(compared, 5000);
}

TEST(EvaluationSymmetry, TracingComputesTheSameValue) {
  for (const auto& [fen, chess960] : test_positions()) {
    TestBoard a(fen, chess960);
    Eval::EvalTrace trace{};
    EXPECT_EQ(Eval::classical_value(a.board, a.owner),
              Eval::classical_value_traced(a.board, a.owner, trace))
        << fen;
  }
}

#if defined(__x86_64__)
TEST(EvaluationSymmetry, PopcountCopyComputesTheSameValue) {
  if (!Eval::use_hardware_popcount(true)) GTEST_SKIP() << "the processor has no POPCNT";
  for (const auto& [fen, chess960] : test_positions()) {
    TestBoard a(fen, chess960);
    EXPECT_EQ(Eval::classical_value_table(a.board, a.owner),
              Eval::classical_value_popcnt(a.board, a.owner))
        << fen;
  }
}
#endif

}  // namespace
