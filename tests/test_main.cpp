// Builds the start-up tables and the tests' shared engine, as the program
// does, before any test runs.
#include <gtest/gtest.h>

#include <memory>

#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/startup.h"
#include "test_support.h"

int kpk_passes = 0;

namespace {

std::unique_ptr<Engine> shared_engine;

class EngineTables : public ::testing::Environment {
 public:
  void SetUp() override {
    kpk_passes = start_up();
    shared_engine = std::make_unique<Engine>(
        ReplySink{}, ProgramPaths::of(TRELWICK_ENGINE_PATH).program_directory);
    (void)shared_engine->start();
    // Tests that want the network turn it on; the others see the classical evaluation.
    handle_setoption(shared_engine->options(), "name Use NNUE value false",
                     [](std::string_view text) { shared_engine->reply(text); });
  }
  void TearDown() override { shared_engine.reset(); }
};

}  // namespace

Engine& test_engine() { return *shared_engine; }
Tablebases::Registry& test_tables() { return shared_engine->tablebases(); }
const Eval::NNUE::Network* test_network() { return shared_engine->network().in_use(); }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // workers run in the background
  ::testing::AddGlobalTestEnvironment(new EngineTables);
  return RUN_ALL_TESTS();
}
