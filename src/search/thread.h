// Search workers and their pool. Every worker searches the same root on its
// own board and history tables; they share the transposition table, the stop
// flag and a small table of nodes being searched (lazy parallel search).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/status.h"
#include "board/board.h"
#include "evaluation/eval_caches.h"
#include "search/history.h"
#include "search/search.h"
#include "search/search_constants.h"
#include "search/search_job.h"
#include "search/search_records.h"

class TranspositionTable;
class WorkerPool;
namespace Tablebases {
class Registry;
}
namespace Eval::NNUE {
class Network;
}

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

class Thread : public BoardOwner {
 public:
  Thread(WorkerPool& pool, std::size_t index);
  virtual ~Thread();
  // Starts the native thread; fails when the system refuses it or the
  // worker's caches cannot be had. A worker that did not start is only destroyed.
  Status start();
  // This worker's part of a search: the iterative deepening.
  virtual void run_search();

  void wake_up();
  void wait_idle();
  void reset_histories();
  void shift_early_ply_history();
  // Sets up the worker for a new search of the given root.
  void start_search(const std::string& fen, bool chess960, const BoardState& last_setup_state,
                    const RootCandidates& candidates);

  std::mutex lock;
  std::condition_variable wake;
  const std::size_t worker_index;
  bool quit_flag = false;
  bool busy = true;
  bool started = false;
  Platform::NativeThread os_thread;

  // The engine's, for the worker's life.
  WorkerPool& pool;
  TranspositionTable& table;
  Tablebases::Registry& tablebases;
  // The search's: the network it evaluates with (null: classical alone).
  const Eval::NNUE::Network* network = nullptr;
  // Late-move reductions by depth and by move number, for the pool's size.
  Search::ReductionTable reduction_table = {};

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

 private:
  static void entry(void* self);
  void wait_loop();
};

class MainThread : public Thread {
 public:
  using Thread::Thread;
  ~MainThread() override = default;
  // The whole search: time, the other workers, the result.
  void run_search() override;
  // The periodic clock check, called by the search on the main worker.
  void poll_clock();

  // Carried from one search to the next.
  double last_time_reduction = 1.0;
  Value last_best_score = ValueInfinite;
  Value recent_scores[4] = {};
  int check_countdown = 0;
  // This search's pondering state.
  bool stop_after_ponderhit = false;
  std::atomic<bool> pondering{false};
};

// Marks nodes near the root that a worker is searching, so that others of the
// same pool searching the same node reduce their late moves more.
struct NodeClaim {
  std::atomic<const Thread*> owner{nullptr};
  std::atomic<HashKey> key{0};
};

class WorkerPool {
 public:
  // The workers search with the engine's table and tablebases.
  WorkerPool(TranspositionTable& table, Tablebases::Registry& tablebases)
      : table_(table), tablebases_(tablebases) {}
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for a running search, then ends the workers.
  ~WorkerPool() { (void)resize(0); }

  MainThread* main() const { return static_cast<MainThread*>(workers.front().get()); }
  std::size_t size() const { return workers.size(); }
  TranspositionTable& table() const { return table_; }
  Tablebases::Registry& tablebases() const { return tablebases_; }

  // Rebuilds the pool with n workers and resets their histories; the table
  // is left as it is. When the system refuses a thread, or memory for a
  // worker (a large n on a small machine), the pool goes back to its previous
  // size (one worker when it had none) and says why; it fails with an empty
  // pool only if not even that can be had. resize(0) empties the pool.
  Status resize(std::size_t n);
  void reset_all();
  // Starts the search of the loop's position that the job describes; the
  // state list moves to the pool, and the job is the pool's until the next.
  void launch(const Board& board, std::unique_ptr<BoardStateList>& states, SearchJob job);
  // Everything `launch` does but waking the main worker: a caller that runs
  // `main()->run_search()` on its own thread saves two thread hand-overs.
  void prepare(const Board& board, std::unique_ptr<BoardStateList>& states, SearchJob job);
  // The search running or last run; written only while the workers are idle.
  const SearchJob& job() const { return job_; }
  std::uint64_t total_nodes() const;
  std::uint64_t total_tb_hits() const;
  Thread* pick_best_thread() const;

  // Who hears of the running search.
  SearchReporter& reporter() const { return *reporter_; }

  std::vector<std::unique_ptr<Thread>> workers;
  std::atomic<bool> stop{false};
  std::atomic<bool> deepen{true};
  std::unique_ptr<BoardStateList> setup_states;
  // "nodestime": the node budget kept from move to move, 0 after "ucinewgame".
  std::int64_t available_nodes = 0;
  NodeClaim claims[Search::ClaimEntries];

 private:
  Status add_workers(std::size_t n);

  TranspositionTable& table_;
  Tablebases::Registry& tablebases_;
  SearchJob job_;
  SilentReporter silent_;
  SearchReporter* reporter_ = &silent_;
};

// Whether a worker is to abandon its search. The first iteration always runs
// to its end: it takes microseconds, and a search cut short before it would
// answer with a move nobody has looked at.
inline bool stop_requested(const Thread& w) {
  return w.pool.stop.load(std::memory_order_relaxed) && w.search.finished_depth > 0;
}
