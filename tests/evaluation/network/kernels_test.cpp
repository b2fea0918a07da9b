// Every kernel path this processor runs against the scalar reference: the
// same accumulators and the same values over random games, also for networks
// whose weights and biases sit at the ends of what a file can hold.
#include "evaluation/network/kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "board/movegen.h"
#include "evaluation/network/inference.h"
#include "evaluation/network/network.h"
#include "test_support.h"

namespace {

using namespace Eval::NNUE;

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// Random parameters; `extreme` draws biases and weights mostly from the ends of
// their ranges, so that 16-bit accumulators wrap and 32-bit sums overflow.
bool load_network(unsigned seed, bool extreme) {
  std::mt19937 rng(seed);
  auto pick32 = [&](int range) -> std::uint32_t {
    if (extreme && rng() % 2) return rng() % 2 ? 0x7FFFFFFFu : 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
  };
  auto pick16 = [&](int range) -> std::uint16_t {
    if (extreme && rng() % 4 == 0) return rng() % 2 ? 0x7FFF : 0x8000;
    return static_cast<std::uint16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
  };
  auto pick8 = [&]() -> char {
    if (extreme && rng() % 2) return static_cast<char>(rng() % 2 ? 127 : -128);
    return static_cast<char>(rng());
  };
  std::string out;
  put_u32(out, NetworkVersion);
  put_u32(out, FileHash);
  put_u32(out, 0);
  put_u32(out, TransformerHash);
  for (int i = 0; i < HalfWidth * (1 + FeatureCount); ++i) {
    const std::uint16_t v =
        i < HalfWidth ? static_cast<std::uint16_t>(20 + pick16(20)) : pick16(12);
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  put_u32(out, LayersHash);
  for (int i = 0; i < 32; ++i) put_u32(out, pick32(3000));
  for (int i = 0; i < 32 * 512; ++i) out += pick8();
  for (int i = 0; i < 32; ++i) put_u32(out, pick32(3000));
  for (int i = 0; i < 32 * 32; ++i) out += pick8();
  put_u32(out, pick32(1000));
  for (int i = 0; i < 32; ++i) out += pick8();
  std::istringstream in(out);
  return read_network(in);
}

// Restores the kernels chosen at start-up whatever a test selected.
struct KernelChoice {
  KernelPath saved = active_kernel_path();
  ~KernelChoice() { use_kernels(saved); }
};

// Plays seeded random games with captures, promotions, castling and null
// moves favoured, evaluating now and then so that walks back of several
// plies happen, and compares each evaluated position with the reference.
int compare_games(KernelPath path, unsigned seed) {
  std::mt19937 rng(seed);
  int compared = 0;
  const char* starts[] = {StartFen, KiwipeteFen,
                          "r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1"};
  for (const char* fen : starts)
    for (int game = 0; game < 30; ++game) {
      TestBoard b(fen);
      std::vector<std::unique_ptr<BoardState>> nulls;
      for (int ply = 0; ply < 70; ++ply) {
        LegalMoveList moves(b.board);
        if (!moves.size()) break;
        if (!b.board.in_check() && rng() % 10 == 0) {
          nulls.push_back(std::make_unique<BoardState>());
          b.board.play_null(*nulls.back());
        } else {
          std::vector<Move> special;
          for (const ScoredMove& sm : moves)
            if (move_kind(sm.move) != NormalMove || !b.board.empty(move_to(sm.move)))
              special.push_back(sm.move);
          const Move m = !special.empty() && rng() % 2 ? special[rng() % special.size()]
                                                       : moves.begin()[rng() % moves.size()].move;
          b.board.play_move(m, *b.states->push());
        }
        if (rng() % 3) continue;
        use_kernels(path);
        const Value v = network_value(b.board);
        EXPECT_EQ(v, network_value_reference(b.board))
            << kernel_path_name(path) << " " << b.board.to_fen();

        // The accumulators themselves, against the pieces' rows added up afresh.
        for (Color p : {White, Black}) {
          alignas(64) std::int16_t expected[HalfWidth];
          reference_accumulator(b.board, p, expected);
          EXPECT_EQ(std::memcmp(b.board.state()->accumulator.values[p], expected, sizeof expected),
                    0)
              << kernel_path_name(path) << " " << b.board.to_fen() << " perspective " << p;
        }
        if (::testing::Test::HasFailure()) return compared;
        ++compared;
      }
    }
  return compared;
}

TEST(Kernels, EveryPathEqualsTheScalarReference) {
  KernelChoice restore;
  for (bool extreme : {false, true}) {
    ASSERT_TRUE(load_network(extreme ? 31 : 30, extreme));
    for (KernelPath path : supported_kernel_paths()) {
      SCOPED_TRACE(kernel_path_name(path));
      EXPECT_GT(compare_games(path, 17), 1000);
    }
  }
}

TEST(Kernels, ChoiceFollowsTheProcessor) {
  KernelChoice restore;
  const std::vector<KernelPath> paths = supported_kernel_paths();
  // Every build runs the scalar kernels and those of the target's baseline.
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[0], KernelPath::Scalar);
#if defined(__x86_64__)
  EXPECT_EQ(paths[1], KernelPath::SSSE3);
#elif defined(__aarch64__)
  EXPECT_EQ(paths[1], KernelPath::NEON);
#endif
  EXPECT_EQ(best_kernel_path(), paths.back());
  EXPECT_EQ(restore.saved, best_kernel_path());  // what start-up chose
  for (KernelPath p : paths) {
    EXPECT_TRUE(use_kernels(p));
    EXPECT_EQ(active_kernel_path(), p);
    EXPECT_STREQ(kernels->name, kernel_path_name(p));
  }
}

}  // namespace
