// Builds the process-wide tables once, as start-up does, before any test runs.
#include <gtest/gtest.h>

#include "board/tables.h"
#include "evaluation/endgame.h"
#include "evaluation/kpk_bitbase.h"
#include "search/thread.h"
#include "shell/options.h"

int kpk_passes = 0;

namespace {
class EngineTables : public ::testing::Environment {
 public:
  void SetUp() override {
    create_options(Options);
    init_board_tables();
    kpk_passes = KpkBitbase::init();
    EndgameRegistry::init();
    Workers.resize(1, 16);
  }
  void TearDown() override { Workers.resize(0, 0); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // workers run in the background
  ::testing::AddGlobalTestEnvironment(new EngineTables);
  return RUN_ALL_TESTS();
}
