// "bench": a fixed series of searches whose node total signs the search's
// behaviour, and whose speed measures the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CommandLoop;

// The command lines "bench" with these arguments runs. Empty, after one line
// on standard error, when they cannot make a benchmark that ends (a limit
// that is no number, zero or too large; a file that cannot be read).
std::vector<std::string> bench_commands(std::string_view args, const std::string& current_fen);

struct BenchResult {
  std::uint64_t nodes;
  std::int64_t elapsed_ms;  // never 0
};

// Runs them through the loop; progress and totals go to standard error.
// Ends early, without totals (nullopt), when the loop cancels the benchmark
// or a setting of the list is refused.
std::optional<BenchResult> run_bench(CommandLoop& loop, const std::vector<std::string>& list);
