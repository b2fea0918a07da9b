/*
 * Sets a worker up for each search and checks the clock while one runs. start_search() rebuilds
 * the per-search record and the root but leaves the move histories alone; those are cleared by
 * reset_histories(). poll_clock() ends a search by raising the stop flag that the whole pool
 * shares.
 */
#include "search/worker.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "search/iterative_deepening.h"
#include "search/worker_pool.h"

Worker::Worker(std::size_t index) : worker_index(index) {
  caches.attach(*this);
  std::memset(counter_moves, 0, sizeof(counter_moves));
}

void Worker::reset_histories() {
  std::memset(counter_moves, 0, sizeof(counter_moves));
  std::memset(quiet_history, 0, sizeof(quiet_history));
  std::memset(early_ply_history, 0, sizeof(early_ply_history));
  std::memset(capture_history, 0, sizeof(capture_history));
  std::memset(pair_histories, 0, sizeof(pair_histories));
  // In each of the four tables the row at [0][0] starts at -1 instead of 0, so this must follow
  // the memset. One of them is the row sentinel_row() hands out.
  for (auto& by_check : pair_histories)
    for (auto& by_capture : by_check)
      for (auto& row : by_capture[0][0])
        for (std::int16_t& e : row) e = -1;
}

void Worker::start_search(const std::string& fen, bool chess960, const BoardState& last_setup_state,
                          const RootCandidates& candidates) {
  node_count = 0;
  accumulators.forget();  // the search's network may not be the last one's
  // WorkerSearch holds atomics and so cannot be assigned; rebuilding it in place applies its
  // member defaults again.
  std::destroy_at(&search);
  std::construct_at(&search);
  search.root_candidates = candidates;
  root_board.set_from_fen(fen, chess960, &root_state, &root_before, this);
  // The FEN cannot carry the game history; the state copy restores it.
  root_state = last_setup_state;
}

void Worker::run_search(const SearchContext& ctx) { Search::iterative_deepening(ctx, *this); }

void MainWorker::run_search(const SearchContext& ctx) { Search::main_search(ctx, *this); }

void MainWorker::poll_clock(const SearchContext& ctx) {
  const GoLimits& limits = ctx.job.limits;
  // Small node limits shorten the countdown: 100000 gives 97, anything below 1024 gives 0, and
  // 1048576 or more gives 1024.
  check_countdown = limits.node_limit
                        ? static_cast<int>(std::min<std::int64_t>(1024, limits.node_limit / 1024))
                        : 1024;
  // Without threads the search runs on the host's thread, which needs its turns.
  if constexpr (!Platform::HasThreads) Platform::yield_to_host();
  if (pondering) return;
  if (ctx.job.budget.must_stop(limits, ctx.pool.total_nodes(), stop_after_ponderhit))
    ctx.pool.stop = true;
}

void Worker::shift_early_ply_history() {
  // Rows 2 and 3 become rows 0 and 1, then are zeroed. The two ranges do not overlap, as memcpy
  // requires.
  std::memcpy(early_ply_history[0], early_ply_history[2], sizeof(early_ply_history[0]) * 2);
  std::memset(early_ply_history[2], 0, sizeof(early_ply_history[0]) * 2);
}
