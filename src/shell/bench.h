// "bench": a fixed series of searches whose node total signs the search's
// behaviour, and whose speed measures the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CommandLoop;

// The command lines "bench" with these arguments runs.
std::vector<std::string> bench_commands(std::string_view args, const std::string& current_fen);

struct BenchResult {
  std::uint64_t nodes;
  std::int64_t elapsed_ms;  // never 0
};

// Runs them through the loop; progress and totals go to standard error.
BenchResult run_bench(CommandLoop& loop, std::string_view args);
