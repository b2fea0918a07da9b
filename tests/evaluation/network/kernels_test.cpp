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
std::unique_ptr<const Network> random_network(unsigned seed, bool extreme) {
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
  return network_from_bytes(out);
}

// Restores the kernels chosen at start-up whatever a test selected.
struct KernelChoice {
  KernelPath saved = active_kernel_path();
  ~KernelChoice() { use_kernels(saved); }
};

// Compares each position of the random games the kernels evaluate with the
// reference: the value, and the accumulators added up afresh from the rows.
int compare_games(const Network& net, KernelPath path, unsigned seed) {
  return walk_random_games(
      {{StartFen, false},
       {KiwipeteFen, false},
       {"r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1", false}},
      30, 70, seed, [&](const Board& b, EvalOwner& owner) {
        use_kernels(path);
        const Value v = network_value(net, b, owner);
        EXPECT_EQ(v, network_value_reference(net, b))
            << kernel_path_name(path) << " " << b.to_fen();
        for (Color p : {White, Black}) {
          alignas(64) std::int16_t expected[HalfWidth];
          reference_accumulator(net, b, p, expected);
          EXPECT_EQ(std::memcmp(accumulator_values(b, owner, p), expected, sizeof expected), 0)
              << kernel_path_name(path) << " " << b.to_fen() << " perspective " << p;
        }
        return !::testing::Test::HasFailure();
      });
}

TEST(Kernels, EveryPathEqualsTheScalarReference) {
  KernelChoice restore;
  for (bool extreme : {false, true}) {
    const std::unique_ptr<const Network> net = random_network(extreme ? 31 : 30, extreme);
    ASSERT_TRUE(net);
    for (KernelPath path : supported_kernel_paths()) {
      SCOPED_TRACE(kernel_path_name(path));
      EXPECT_GT(compare_games(*net, path, 17), 1000);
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
