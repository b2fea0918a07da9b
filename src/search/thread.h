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

#include "board/board.h"
#include "board/platform.h"
#include "evaluation/eval_caches.h"
#include "search/go_limits.h"
#include "search/history.h"
#include "search/search_records.h"

class Thread : public BoardOwner {
 public:
  explicit Thread(std::size_t index);
  virtual ~Thread();
  // The iterative deepening of this worker.
  virtual void run_search();

  void wake_up();
  void wait_idle();
  void reset_histories();
  void shift_early_ply_history();

  std::mutex lock;
  std::condition_variable wake;
  const std::size_t worker_index;
  bool quit_flag = false;
  bool busy = true;
  Platform::NativeThread os_thread;
  EvalCaches caches;

  std::size_t current_pv_slot = 0;
  std::size_t pv_group_end = 0;
  std::uint64_t tt_hit_ratio = 0;
  int max_ply_reached = 0;
  int null_verify_ply = 0;
  Color null_verify_side = White;
  std::atomic<std::uint64_t> tb_hit_count{0};
  std::atomic<std::uint64_t> best_change_count{0};

  Board root_board;
  BoardState root_state;
  BoardState root_before;  // only for setting the root from its FEN
  RootCandidates root_candidates;
  int root_iteration = 0;
  int finished_depth = 0;

  CounterMoveTable counter_moves;
  QuietHistory quiet_history;
  EarlyPlyHistory early_ply_history;
  CaptureHistory capture_history;
  PairHistory pair_histories[2][2];  // [in check][capture or promotion]
  int fail_high_streak = 0;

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
  void run_search() override;
  void poll_clock();

  double last_time_reduction = 1.0;
  Value last_best_score = ValueInfinite;
  Value recent_scores[4] = {};
  int check_countdown = 0;
  bool stop_after_ponderhit = false;
  std::atomic<bool> pondering{false};
};

class WorkerPool {
 public:
  // At process exit the pool may be torn down by a worker itself (a fatal
  // error inside a search): the threads are left to the operating system
  // rather than joined. Normal shutdown empties the pool with resize(0).
  ~WorkerPool() {
    for (auto& w : workers) (void)w.release();
  }

  MainThread* main() const { return static_cast<MainThread*>(workers.front().get()); }
  std::size_t size() const { return workers.size(); }

  // Rebuilds the pool with n workers; also sizes the table and the reductions.
  void resize(std::size_t n, std::uint64_t hash_mb);
  void reset_all();
  // Starts a search of the loop's position; the state list moves to the pool.
  void launch(const Board& board, std::unique_ptr<BoardStateList>& states, const GoLimits& limits,
              bool ponder);
  // Everything `launch` does but waking the main worker: a caller that runs
  // `main()->run_search()` on its own thread saves two thread hand-overs.
  void prepare(const Board& board, std::unique_ptr<BoardStateList>& states, const GoLimits& limits,
               bool ponder);
  std::uint64_t total_nodes() const;
  std::uint64_t total_tb_hits() const;
  Thread* pick_best_thread() const;

  std::vector<std::unique_ptr<Thread>> workers;
  std::atomic<bool> stop{false};
  std::atomic<bool> deepen{true};
  std::unique_ptr<BoardStateList> setup_states;
};

extern WorkerPool Workers;
extern GoLimits Limits;

// Whether a worker is to abandon its search. The first iteration always runs
// to its end: it takes microseconds, and a search cut short before it would
// answer with a move nobody has looked at.
inline bool stop_requested(const Thread& w) {
  return Workers.stop.load(std::memory_order_relaxed) && w.finished_depth > 0;
}

// "ucinewgame" and "Clear Hash": forget everything learnt, and reload the
// tablebases from the given directories.
void clear_for_new_game(const std::string& syzygy_path);
