// One search: what the shell asks for (the "go" limits, the option values the
// search reads, the ponder switch) and what the worker pool works out from it
// when it launches the search (the time budget, the tablebase probing). The
// pool owns it while the search runs; the workers only read it.
#pragma once

#include "search/go_limits.h"
#include "search/search_settings.h"
#include "search/tablebase_ranking.h"
#include "search/time_budget.h"

struct SearchJob {
  GoLimits limits;
  SearchSettings settings;
  bool ponder = false;

  TimeBudget budget;
  TbSearchSettings tablebases;
};
