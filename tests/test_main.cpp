// Starts the engine once, as the program does, before any test runs.
#include <gtest/gtest.h>

#include "shell/options.h"
#include "shell/startup.h"

int kpk_passes = 0;

namespace {
class EngineTables : public ::testing::Environment {
 public:
  void SetUp() override {
    kpk_passes = start_up(StartUp::Engine, TRELWICK_ENGINE_PATH);
    // Tests that want the network turn it on; the others see the classical evaluation.
    handle_setoption(Options, "name Use NNUE value false");
  }
  void TearDown() override { shut_down(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // workers run in the background
  ::testing::AddGlobalTestEnvironment(new EngineTables);
  return RUN_ALL_TESTS();
}
