// The tally of a match as its games come in, in any order: per pairing the
// W/D/L and pair counts from the first engine's side, per engine its points,
// forfeits and search figures; the line printed per game and the summary.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/match_statistics.h"
#include "tools/match/game_record.h"

namespace Match {

class MatchResults {
 public:
  // names[0] is the first engine; a pairing p puts it against engine p + 1.
  MatchResults(std::vector<std::string> names, std::int64_t games_per_pairing);

  // Counts a game; false if a game of the same pair and number was counted.
  bool add(const GameRecord& r);
  std::int64_t games() const { return games_; }

  // "[12/200] game 12 A - B 1-0 {White mates} 81 plies, opening book.epd:5 | A vs B: ...",
  // with the SPRT's LLR when there is one.
  std::string game_line(const GameRecord& r, const std::optional<Tools::SprtBounds>& sprt) const;
  // The summary of every pairing and the engines' table.
  void summary(std::ostream& out, const std::optional<Tools::SprtBounds>& sprt) const;
  // With an SPRT: 1 when H1 is accepted, -1 when H0 is, else 0.
  int sprt_verdict(const Tools::SprtBounds& b) const;
  std::string json(const std::optional<Tools::SprtBounds>& sprt,
                   const std::vector<GameRecord>& games) const;

  const Tools::GameCounts& counts(int pairing) const { return pairings_[pairing].games; }
  const Tools::PairCounts& pairs(int pairing) const { return pairings_[pairing].pairs; }

 private:
  struct Pairing {
    Tools::GameCounts games;
    Tools::PairCounts pairs{};
    std::map<std::int64_t, int> first_game;  // pair -> half points of the pair's first game
  };
  struct EngineTally {
    std::int64_t games = 0, half_points = 0;
    std::int64_t failures[6] = {};
    SideFigures figures;
  };
  std::string score_line(int pairing) const;

  std::vector<std::string> names_;
  std::int64_t games_per_pairing_;
  std::vector<Pairing> pairings_;
  std::vector<EngineTally> engines_;
  std::map<std::pair<std::int64_t, int>, bool> seen_;
  std::int64_t games_ = 0;
};

}  // namespace Match
