// Ranking the root moves by the tablebases at the start of a search, and the
// probing settings the search then uses.
#pragma once

#include "board/board.h"
#include "search/search_records.h"
#include "search/search_settings.h"

namespace Tablebases {
class Registry;
}

struct TbSearchSettings {
  int cardinality = 0;  // probe positions with at most this many pieces; 0: never
  int probe_depth = 0;  // at exactly `cardinality` pieces, only from this depth
  bool use_rule50 = true;
  bool root_in_tables = false;  // the candidates carry tablebase ranks and scores
};

// Ranks and reorders the candidates by DTZ (or by WDL without DTZ files) when
// the root is in the tables, and decides whether and how the search probes.
TbSearchSettings rank_root_by_tablebases(Tablebases::Registry& tables, Board& board,
                                         RootCandidates& candidates,
                                         const SearchSettings& settings);
