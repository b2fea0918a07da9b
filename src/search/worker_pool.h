// The pool of an engine's search workers, and the hand-over of a search to
// them. Every worker searches the same root on its own board and history
// tables; they share the search's context: the engine's transposition table
// and tablebases, the job, and the pool's stop flag and its claims on nodes
// near the root (lazy parallel search).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/status.h"
#include "board/board.h"
#include "search/search_constants.h"
#include "search/search_context.h"
#include "search/search_job.h"
#include "search/worker.h"

// Marks nodes near the root that a worker is searching, so that others of the
// same pool searching the same node reduce their late moves more.
struct NodeClaim {
  std::atomic<const Worker*> owner{nullptr};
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

  MainWorker* main() const { return static_cast<MainWorker*>(workers.front().get()); }
  std::size_t size() const { return workers.size(); }

  // Waits until the search running, if any, has ended (its main worker has
  // answered); nothing to wait for without workers.
  void wait_idle() const {
    if (!workers.empty()) workers.front()->thread.wait_idle();
  }
  // Whether a search runs, for a caller that must not wait.
  bool searching() const { return !workers.empty() && workers.front()->thread.busy(); }
  // For the main worker: starts the other workers on the search, and waits
  // until they have stopped.
  void start_helpers() const;
  void wait_for_helpers() const;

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
  // Everything `launch` does but starting the main worker's thread: a caller
  // that runs `main()->run_search(context())` on its own thread saves two
  // hand-overs.
  void prepare(const Board& board, std::unique_ptr<BoardStateList>& states, SearchJob job);
  // The search running or last prepared (there must have been one); built
  // only while the workers are idle.
  const SearchContext& context() const { return *context_; }
  std::uint64_t total_nodes() const;
  std::uint64_t total_tb_hits() const;
  Worker* pick_best_thread() const;

  std::vector<std::unique_ptr<Worker>> workers;  // the first is the main worker
  std::atomic<bool> stop{false};
  std::atomic<bool> deepen{true};
  std::unique_ptr<BoardStateList> setup_states;
  // "nodestime": the node budget kept from move to move, 0 after "ucinewgame".
  std::int64_t available_nodes = 0;
  NodeClaim claims[Search::ClaimEntries];

 private:
  Status add_workers(std::size_t n);
  void remove_workers();

  TranspositionTable& table_;
  Tablebases::Registry& tablebases_;
  Search::ReductionTable reductions_ = {};  // for the pool's size
  SilentReporter silent_;                   // for a job that names no reporter
  std::optional<SearchContext> context_;
};

// Whether a worker is to abandon its search. The first iteration always runs
// to its end: it takes microseconds, and a search cut short before it would
// answer with a move nobody has looked at.
inline bool stop_requested(const SearchContext& ctx, const Worker& w) {
  return ctx.pool.stop.load(std::memory_order_relaxed) && w.search.finished_depth > 0;
}
