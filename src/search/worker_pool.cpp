/*
 * Builds the workers and carries a search from a board and a job to running threads. prepare()
 * waits for the last search, filters and ranks the root moves, builds the shared context and gives
 * each worker its own root; launch() then wakes only the first worker. The others are woken
 * through start_helpers(), with the same context. When the workers have finished,
 * pick_best_thread() weighs their results by vote.
 */
#include "search/worker_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "board/movegen.h"
#include "search/search.h"
#include "search/tablebase_ranking.h"
#include "search/transposition.h"

// Appends workers up to n; why it stopped short, if it did.
Status WorkerPool::add_workers(std::size_t n) {
  for (std::size_t i = workers.size(); i < n; ++i) {
    // Index 0 must be a MainWorker, because main() casts the first worker to that type without a
    // check.
    std::unique_ptr<Worker> w(i == 0 ? new (std::nothrow) MainWorker(0)
                                     : new (std::nothrow) Worker(i));
    if (!w || !w->caches.allocated())
      return Status::error("no memory for search thread " + std::to_string(i + 1));
    // A worker joins the pool only once its thread runs; on failure it is destroyed here and those
    // added earlier stay.
    if (Status started = w->thread.start(); !started) return started;
    workers.push_back(std::move(w));
  }
  return Status::ok();
}

// From the last: each worker's thread ends as the worker goes.
void WorkerPool::remove_workers() {
  while (!workers.empty()) workers.pop_back();
}

void WorkerPool::start_helpers() const {
  for (std::size_t i = 1; i < workers.size(); ++i) workers[i]->thread.wake_up(*context_);
}

void WorkerPool::wait_for_helpers() const {
  for (std::size_t i = 1; i < workers.size(); ++i) workers[i]->thread.wait_idle();
}

Status WorkerPool::resize(std::size_t n) {
  const std::size_t previous = workers.size();
  wait_idle();
  remove_workers();
  // An empty pool must leave here, since reset_all() goes through main(), which needs a first
  // worker.
  if (!n) return Status::ok();
  Status outcome = Status::ok();
  if (!Platform::HasThreads && n > 1) {
    outcome = Status::error("Threads " + std::to_string(n) +
                            ": this build has no threads (the page is not cross-origin "
                            "isolated), so it searches with one");
    n = 1;
  }
  // A partly built pool is not kept. If going from 4 to 64 workers fails, all are removed and 4
  // are tried again. That retry may stop short too, and what it got is kept, so an error can come
  // back with a usable pool.
  if (Status added = add_workers(n); !added) {
    // Back to the number that worked, whose memory the attempt has just freed.
    remove_workers();
    (void)add_workers(std::max<std::size_t>(previous, 1));
    if (workers.empty()) return Status::error("cannot start a search thread: " + added.message());
    outcome = added;
  }
  reset_all();
  // Uses the size actually reached, which may differ from n after a fallback.
  Search::fill_reductions(reductions_, workers.size());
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
  workers.front()->thread.wake_up(*context_);
}

void WorkerPool::prepare(const Board& board, std::unique_ptr<BoardStateList>& states,
                         SearchJob job) {
  wait_idle();
  // Lowered only after the wait; any earlier, the previous search could miss its order to stop.
  stop = false;
  main()->stop_after_ponderhit = false;
  // The first node checks the clock against this search's limits, not after
  // what the countdown of the last search had left.
  main()->check_countdown = 0;
  deepen = true;
  main()->pondering = job.ponder;
  if (!job.reporter) job.reporter = &silent_;
  // Refers into job, so it must not be used after the job is moved into the context.
  const GoLimits& limits = job.limits;

  RootCandidates candidates;
  // An empty searchmoves list admits every legal move. A list holding only MoveNone, which
  // parse_go() makes when no listed move is legal, matches nothing and leaves no candidates.
  for (const ScoredMove& sm : LegalMoveList(board))
    if (limits.search_moves.empty() ||
        std::find(limits.search_moves.begin(), limits.search_moves.end(), sm.move) !=
            limits.search_moves.end())
      candidates.emplace_back(sm.move);

  if (!candidates.empty()) {
    Board probe_board = board;  // moves made on the copy push only its own states
    job.tablebases = rank_root_by_tablebases(tablebases_, probe_board, candidates, job.settings);
  }
  if (!limits.perft_depth)
    job.budget.init(limits, job.settings, board.side_to_move(), board.game_ply(), available_nodes);
  context_.emplace(SearchContext{table_, tablebases_, *this, std::move(job), reductions_});

  // A second search of the same position arrives with a null list, because the first one took it;
  // the pool then keeps the states it has. The first search must therefore bring a list.
  if (states) setup_states = std::move(states);

  const std::string fen = board.to_fen();
  for (auto& w : workers) w->start_search(fen, board.chess960(), setup_states->back(), candidates);
}

std::uint64_t WorkerPool::total_nodes() const {
  std::uint64_t n = 0;
  // Relaxed loads suffice for a running total: the workers go on counting during the walk, so the
  // sum is exact only once they have stopped.
  for (const auto& w : workers) n += w->node_count.load(std::memory_order_relaxed);
  return n;
}

std::uint64_t WorkerPool::total_tb_hits() const {
  std::uint64_t n = 0;
  for (const auto& w : workers) n += w->search.tb_hit_count.load(std::memory_order_relaxed);
  return n;
}

// Needs at least one root candidate with a non-empty line in every worker.
Worker* WorkerPool::pick_best_thread() const {
  Value min_score = ValueNone;
  for (const auto& w : workers) min_score = std::min(min_score, w->search.root_candidates[0].score);
  std::map<Move, std::int64_t> votes;
  Worker* best = workers.front().get();
  // Votes grow as the walk goes on: each worker is compared with the votes so far.
  for (const auto& w : workers) {
    const RootCandidate& c = w->search.root_candidates[0];
    // Workers that agree on a first move add up their votes. With scores 30 and 10 at depths 20
    // and 18, the votes are (20 + 14) * 20 = 680 and (0 + 14) * 18 = 252; the 14 lets the lowest
    // score count too.
    votes[c.pv[0]] +=
        static_cast<std::int64_t>(c.score - min_score + 14) * w->search.finished_depth;
    const Value best_score = best->search.root_candidates[0].score;
    // Once the best score is past the tablebase bound, won or lost, only a higher score replaces
    // it. Otherwise such a win takes over at once, and other scores need strictly more votes and
    // must not be such a loss.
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
