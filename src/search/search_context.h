// What one search reads that is no single worker's: the engine's table and
// tablebases, the job (limits, settings, time budget, reporter, network), the
// late-move reductions for the pool's size, and the pool, for its stop flag,
// its claims on nodes near the root, its node counts and its other workers.
// The pool builds one for each search and its workers share it, read-only
// while they search; the search functions are handed it with the worker.
#pragma once

#include "search/search.h"
#include "search/search_job.h"

class TranspositionTable;
class WorkerPool;
namespace Tablebases {
class Registry;
}

struct SearchContext {
  TranspositionTable& table;
  Tablebases::Registry& tablebases;
  WorkerPool& pool;
  SearchJob job;  // its reporter is never null
  Search::ReductionTable reductions;

  // The network the workers evaluate with; null: the classical evaluation.
  const Eval::NNUE::Network* network() const { return job.network; }
  SearchReporter& reporter() const { return *job.reporter; }
};
