// "bench": a fixed series of searches whose node total signs the search's
// behaviour, and whose speed measures the engine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CommandLoop;

// The command lines "bench" with these arguments runs.
std::vector<std::string> bench_commands(std::string_view args, const std::string& current_fen);

// Runs them through the loop; progress and totals go to standard error.
void run_bench(CommandLoop& loop, std::string_view args);
