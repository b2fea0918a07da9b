/*
 * Runs the search workers as a pool of sleeping threads, sets up each search and picks the worker
 * whose result counts. With threads, each worker sleeps in wait_loop until its busy flag is set;
 * launch waits for the first worker to be idle, fills in the job and every worker's root, then
 * wakes that first worker only. The busy flag is guarded by the worker's lock, and one condition
 * variable carries both the wake-up and the return to idle. What prepare writes is not under that
 * lock, so it has to be complete before wake_up.
 */
#include "search/thread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "board/movegen.h"
#include "search/iterative_deepening.h"
#include "search/search.h"
#include "search/tablebase_ranking.h"
#include "search/transposition.h"

namespace {
constexpr std::size_t WorkerStackSize = 8 * 1024 * 1024;
}

Thread::Thread(WorkerPool& owner_pool, std::size_t index)
    : worker_index(index),
      pool(owner_pool),
      table(owner_pool.table()),
      tablebases(owner_pool.tablebases()) {
  caches.attach(*this);
  std::memset(counter_moves, 0, sizeof(counter_moves));
}

Status Thread::start() {
  if (!caches.allocated())
    return Status::error("no memory for search thread " + std::to_string(worker_index + 1));
  if constexpr (!Platform::HasThreads) {
    busy = false;  // the worker runs on its caller's thread, in wake_up
    return Status::ok();
  }
  // Deep searches recurse with sizeable frames: give them room.
  if (!os_thread.start(&Thread::entry, this, WorkerStackSize))
    return Status::error("the system refused search thread " + std::to_string(worker_index + 1));
  // Set before the wait, as wait_idle returns at once while this is false.
  started = true;
  wait_idle();
  return Status::ok();
}

// The worker must be idle by now: one still searching would clear busy on its way back into
// wait_loop and sleep again, and the join would not return. A worker whose start failed has no
// thread to join.
Thread::~Thread() {
  if (!started) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    quit_flag = true;
    busy = true;
  }
  wake.notify_one();
  os_thread.join();
}

void Thread::entry(void* self) { static_cast<Thread*>(self)->wait_loop(); }

void Thread::wait_loop() {
  while (true) {
    std::unique_lock<std::mutex> guard(lock);
    // The lock stays held from here until the wait releases it, so a wake_up cannot slip in
    // between and be overwritten. It is dropped again before the search, which leaves others free
    // to take it meanwhile.
    busy = false;
    wake.notify_one();
    wake.wait(guard, [&] { return busy; });
    if (quit_flag) return;
    guard.unlock();
    run_search();
  }
}

// Without threads the search runs right here, so this call, and launch with it, returns only when
// the search is over.
void Thread::wake_up() {
  if constexpr (!Platform::HasThreads) {
    busy = true;
    run_search();
    busy = false;
    return;
  }
  std::lock_guard<std::mutex> guard(lock);
  busy = true;
  wake.notify_one();
}

void Thread::wait_idle() {
  if (!started) return;
  std::unique_lock<std::mutex> guard(lock);
  wake.wait(guard, [&] { return !busy; });
}

void Thread::reset_histories() {
  std::memset(counter_moves, 0, sizeof(counter_moves));
  std::memset(quiet_history, 0, sizeof(quiet_history));
  std::memset(early_ply_history, 0, sizeof(early_ply_history));
  std::memset(capture_history, 0, sizeof(capture_history));
  std::memset(pair_histories, 0, sizeof(pair_histories));
  // The sub-table at [0][0] of each check and capture pair starts at -1 instead of 0; this has to
  // follow the memset, which covers it too.
  for (auto& by_check : pair_histories)
    for (auto& by_capture : by_check)
      for (auto& row : by_capture[0][0])
        for (std::int16_t& e : row) e = -1;
}

// Gives the worker a fresh search record and its own copy of the candidates. The history tables
// are not touched here, so what one search learnt is still there for the next.
void Thread::start_search(const std::string& fen, bool chess960, const BoardState& last_setup_state,
                          const RootCandidates& candidates) {
  node_count = 0;
  std::destroy_at(&search);
  std::construct_at(&search);
  search.root_candidates = candidates;
  root_board.set_from_fen(fen, chess960, &root_state, &root_before, this);
  // The FEN cannot carry the game history; the state copy restores it.
  root_state = last_setup_state;
}

void Thread::run_search() { Search::iterative_deepening(*this); }

void MainThread::run_search() { Search::main_search(*this); }

void MainThread::poll_clock() {
  const GoLimits& limits = pool.job().limits;
  // A limit of 100000 nodes gives 97, one below 1024 gives 0, and large limits are capped at 1024.
  check_countdown = limits.node_limit
                        ? static_cast<int>(std::min<std::int64_t>(1024, limits.node_limit / 1024))
                        : 1024;
  // Without threads the search runs on the host's thread, which needs its turns.
  if constexpr (!Platform::HasThreads) Platform::yield_to_host();
  // No limit ends the search while pondering. The yield above comes before this return, so the
  // host gets its turns then as well.
  if (pondering) return;
  if (pool.job().budget.must_stop(limits, pool.total_nodes(), stop_after_ponderhit))
    pool.stop = true;
}

// Moves the tables of plies 2 and 3 down to 0 and 1 and starts 2 and 3 from zero.
void Thread::shift_early_ply_history() {
  std::memcpy(early_ply_history[0], early_ply_history[2], sizeof(early_ply_history[0]) * 2);
  std::memset(early_ply_history[2], 0, sizeof(early_ply_history[0]) * 2);
}

// Appends workers up to n; why it stopped short, if it did.
Status WorkerPool::add_workers(std::size_t n) {
  for (std::size_t i = workers.size(); i < n; ++i) {
    std::unique_ptr<Thread> w(i == 0 ? new (std::nothrow) MainThread(*this, 0)
                                     : new (std::nothrow) Thread(*this, i));
    if (!w) return Status::error("no memory for search thread " + std::to_string(i + 1));
    if (Status started = w->start(); !started) return started;
    // Added only once started, so a worker that fails is freed on return and the pool holds none
    // that cannot run.
    workers.push_back(std::move(w));
  }
  return Status::ok();
}

Status WorkerPool::resize(std::size_t n) {
  const std::size_t previous = workers.size();
  if (!workers.empty()) {
    main()->wait_idle();
    while (!workers.empty()) workers.pop_back();
  }
  // An empty pool has no main worker, which reset_all needs.
  if (!n) return Status::ok();
  Status outcome = Status::ok();
  if (!Platform::HasThreads && n > 1) {
    outcome = Status::error("Threads " + std::to_string(n) +
                            ": this build has no threads (the page is not cross-origin "
                            "isolated), so it searches with one");
    n = 1;
  }
  if (Status added = add_workers(n); !added) {
    // Back to the number that worked, whose memory the attempt has just freed.
    while (!workers.empty()) workers.pop_back();
    (void)add_workers(std::max<std::size_t>(previous, 1));
    if (workers.empty()) return Status::error("cannot start a search thread: " + added.message());
    outcome = added;
  }
  reset_all();
  // Uses the number of workers that really started, which can be lower than the number asked for.
  for (auto& w : workers) Search::fill_reductions(w->reduction_table, workers.size());
  return outcome;
}

void WorkerPool::reset_all() {
  for (auto& w : workers) w->reset_histories();
  main()->check_countdown = 0;
  main()->last_best_score = ValueInfinite;
  main()->last_time_reduction = 1.0;
}

void WorkerPool::launch(const Board& board, std::unique_ptr<BoardStateList>& states,
                        SearchJob job) {
  prepare(board, states, std::move(job));
  main()->wake_up();
}

void WorkerPool::prepare(const Board& board, std::unique_ptr<BoardStateList>& states,
                         SearchJob job) {
  // Has to come first: a running search still reads the job and the root states replaced below.
  main()->wait_idle();
  stop = false;
  main()->stop_after_ponderhit = false;
  // The first node checks the clock against this search's limits, not after
  // what the countdown of the last search had left.
  main()->check_countdown = 0;
  deepen = true;
  main()->pondering = job.ponder;
  job_ = std::move(job);
  reporter_ = job_.reporter ? job_.reporter : &silent_;
  const GoLimits& limits = job_.limits;

  RootCandidates candidates;
  // Walking the legal moves drops a requested move that is not legal, so the list can end up
  // empty.
  for (const ScoredMove& sm : LegalMoveList(board))
    if (limits.search_moves.empty() ||
        std::find(limits.search_moves.begin(), limits.search_moves.end(), sm.move) !=
            limits.search_moves.end())
      candidates.emplace_back(sm.move);

  if (!candidates.empty()) {
    Board probe_board = board;  // moves made on the copy push only its own states
    job_.tablebases = rank_root_by_tablebases(tablebases_, probe_board, candidates, job_.settings);
  }
  if (!limits.perft_depth)
    job_.budget.init(limits, job_.settings, board.side_to_move(), board.game_ply(),
                     available_nodes);

  // A null pointer keeps the list of the previous search, so the first launch must bring one. The
  // pool owns the list from here on, since the state copied to each worker can still link back
  // into it through its previous pointer.
  if (states) setup_states = std::move(states);

  const std::string fen = board.to_fen();
  for (auto& w : workers) {
    w->start_search(fen, board.chess960(), setup_states->back(), candidates);
    w->network = job_.network;
  }
}

// Workers may go on counting while this adds up, so during a search the sum is not an exact
// snapshot.
std::uint64_t WorkerPool::total_nodes() const {
  std::uint64_t n = 0;
  for (const auto& w : workers) n += w->node_count.load(std::memory_order_relaxed);
  return n;
}

std::uint64_t WorkerPool::total_tb_hits() const {
  std::uint64_t n = 0;
  for (const auto& w : workers) n += w->search.tb_hit_count.load(std::memory_order_relaxed);
  return n;
}

// Each worker votes for its first move with (score - lowest score + 14) * finished depth; the 14
// gives the lowest scorer a say too. Say A scores 30 at depth 20, while B and C share another move
// with 10 at depth 22 and 15 at depth 21: A's move gets 34 * 20 = 680, the other 14 * 22 + 19 * 21
// = 707, and C is picked. Every worker needs at least one root candidate.
Thread* WorkerPool::pick_best_thread() const {
  Value min_score = ValueNone;
  for (const auto& w : workers) min_score = std::min(min_score, w->search.root_candidates[0].score);
  std::map<Move, std::int64_t> votes;
  Thread* best = workers.front().get();
  // Votes grow as the walk goes on: each worker is compared with the votes so far.
  for (const auto& w : workers) {
    const RootCandidate& c = w->search.root_candidates[0];
    votes[c.pv[0]] +=
        static_cast<std::int64_t>(c.score - min_score + 14) * w->search.finished_depth;
    const Value best_score = best->search.root_candidates[0].score;
    // Once the best so far is a decided win or loss, votes no longer count and only a higher score
    // replaces it.
    if (std::abs(best_score) >= ValueTbWinInMaxPly + 1) {
      if (c.score > best_score) best = w.get();
    } else if (c.score >= ValueTbWinInMaxPly + 1 ||
               (c.score > -ValueTbWinInMaxPly - 1 &&
                votes[c.pv[0]] > votes[best->search.root_candidates[0].pv[0]])) {
      best = w.get();
    }
  }
  return best;
}
