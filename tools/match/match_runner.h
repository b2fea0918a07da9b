// Playing the pairs of a match on this machine, --concurrency games at a
// time, each worker with its own engine processes; and the plan that says
// which pairing and opening each pair has.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/match/game_record.h"
#include "tools/match/match_settings.h"
#include "tools/match/openings.h"
#include "tools/match/uci_engine.h"

namespace Match {

struct MatchPlan {
  const Settings& settings;
  const OpeningSchedule& openings;
  int pairings() const { return static_cast<int>(settings.engines.size()) - 1; }
  std::int64_t pairs() const {
    return static_cast<std::int64_t>(pairings()) * (settings.games / 2);
  }
  // Pair g of the match: pairing g % pairings, opening of round g / pairings.
  int pairing_of(std::int64_t pair) const { return static_cast<int>(pair % pairings()); }
  const Opening& opening_of(std::int64_t pair) const {
    return openings.of_round(pair / pairings());
  }
};

using EngineSet = std::vector<std::unique_ptr<UciEngine>>;

// Starts each engine to check it and learn its name (an engine's own name=
// wins; equal names get " (2)" and so on); false with the reason. The
// engines started are left running in `started`, for the first worker.
bool check_engines(Settings& settings, UciLog* log, EngineSet& started, std::string& error);

// Plays the given pairs and hands each finished game to `sink` (called
// under one lock); stops early when `stop` is set, dropping running games.
// An engine that cannot be started again loses its games by forfeit. The
// first worker plays with `started`.
void play_pairs(const MatchPlan& plan, const std::vector<std::int64_t>& pairs,
                const std::atomic<bool>& stop, const std::function<void(const GameRecord&)>& sink,
                UciLog* log, EngineSet started);

}  // namespace Match
