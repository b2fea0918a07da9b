// A search worker's data: its copy of the root, what it knows of the search
// it is running, and what it has learnt about moves (histories, counters,
// evaluation caches). Every worker of a pool searches the same root; what
// they share (the engine's table and tablebases, the job, the pool's stop
// flag and claims) is the search's context (search/search_context.h), handed
// to the search functions with the worker. The native thread that runs a
// worker is its WorkerThread (search/worker_thread.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/rng.h"
#include "board/board.h"
#include "evaluation/eval_caches.h"
#include "search/history.h"
#include "search/search_records.h"
#include "search/worker_thread.h"

struct SearchContext;

// What a worker knows about the search it is running. The pool starts every
// search with a fresh one; nothing in it outlives the search.
struct WorkerSearch {
  RootCandidates root_candidates;
  int root_iteration = 0;
  int finished_depth = 0;           // the last iteration completed without a stop
  std::size_t current_pv_slot = 0;  // the line being searched
  std::size_t pv_group_end = 0;     // end of the group of lines with equal tablebase rank
  int fail_high_streak = 0;
  std::uint64_t tt_hit_ratio = 0;
  int max_ply_reached = 0;
  int null_verify_ply = 0;
  Color null_verify_side = White;
  std::atomic<std::uint64_t> tb_hit_count{0};
  std::atomic<std::uint64_t> best_change_count{0};  // since the main worker last collected them
};

class Worker : public EvalOwner {
 public:
  explicit Worker(std::size_t index);
  virtual ~Worker() = default;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // This worker's part of a search: the iterative deepening.
  virtual void run_search(const SearchContext& ctx);

  void reset_histories();
  void shift_early_ply_history();
  // Sets up the worker for a new search of the given root.
  void start_search(const std::string& fen, bool chess960, const BoardState& last_setup_state,
                    const RootCandidates& candidates);

  const std::size_t worker_index;

  // The current search: its root position and what the worker knows of it.
  Board root_board;
  BoardState root_state;
  BoardState root_before;  // only for setting the root from its FEN
  WorkerSearch search;

  // For the worker's whole life: its evaluation caches and what it has
  // learnt about moves (until "ucinewgame" or a pool resize resets it).
  EvalCaches caches;
  CounterMoveTable counter_moves;
  QuietHistory quiet_history;
  EarlyPlyHistory early_ply_history;
  CaptureHistory capture_history;
  PairHistory pair_histories[2][2];  // [in check][capture or promotion]

  // The row of the pair history for plies that made no real move.
  PairRow* sentinel_row() { return &pair_histories[0][0][0][0]; }

  // The native thread that runs this worker's searches. Last: it ends, once
  // its search is over, before anything it reads goes.
  WorkerThread thread{*this};
};

class MainWorker : public Worker {
 public:
  using Worker::Worker;
  // The whole search: time, the other workers, the result.
  void run_search(const SearchContext& ctx) override;
  // The periodic clock check, called by the search on the main worker.
  void poll_clock(const SearchContext& ctx);

  // Carried from one search to the next.
  XorShiftRng skill_rng{static_cast<std::uint64_t>(now_ms()) | 1};  // the weaker moves' draws
  double last_time_reduction = 1.0;
  Value last_best_score = ValueInfinite;
  Value recent_scores[4] = {};
  int check_countdown = 0;
  // This search's pondering state.
  bool stop_after_ponderhit = false;
  std::atomic<bool> pondering{false};
};
