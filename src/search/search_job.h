// One search: what the shell asks for (the "go" limits, the option values the
// search reads, the ponder switch, the network, who hears of it) and what the worker pool works out
// from it when it launches the search (the time budget, the tablebase probing). The pool owns it
// while the search runs; the workers only read it.
#pragma once

#include "search/go_limits.h"
#include "search/search_reporter.h"
#include "search/search_settings.h"
#include "search/tablebase_ranking.h"
#include "search/time_budget.h"

namespace Eval::NNUE {
class Network;
}

struct SearchJob {
  GoLimits limits;
  SearchSettings settings;
  bool ponder = false;
  // The network the workers evaluate with; null: the classical evaluation.
  const Eval::NNUE::Network* network = nullptr;
  // Who hears of the search; null: nobody.
  SearchReporter* reporter = nullptr;

  TimeBudget budget;
  TbSearchSettings tablebases;
};
