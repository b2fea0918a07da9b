// The alpha-beta and quiescence searches and what they share between workers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "search/search_reporter.h"

class Worker;
struct PlyFrame;
struct SearchContext;

namespace Search {

// Late-move reductions by depth and by move number; they grow with the
// number of workers, as more of them cover more moves. Entry 0 stays 0.
using ReductionTable = std::array<int, 256>;
void fill_reductions(ReductionTable& table, std::size_t workers);
int late_move_reduction(const ReductionTable& table, bool improving, int depth, int move_count);

// One search of a worker's root position with the given window and depth.
Value search_root(const SearchContext& ctx, Worker& worker, PlyFrame* root_frame, Value alpha,
                  Value beta, Depth depth);

// The range of "UCI_Elo" and the fractional strength level that plays at it.
constexpr int MinElo = 1550, MaxElo = 2850;
double elo_level(int elo);

// The strength level (0..20) that the options ask for, with a random draw
// deciding between the two levels around a fractional one.
int skill_level(bool limit_strength, int elo, int skill_option, std::uint64_t random);

// The lines of a worker's root candidates after a root search.
IterationReport pv_report(const SearchContext& ctx, const Worker& worker, int depth, Value alpha,
                          Value beta);

}  // namespace Search
