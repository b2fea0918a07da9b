// A match's games kept on disk as they finish, so that a match cut off (a
// stopped run, a machine lost for the night) goes on from where it was: a
// first line naming the match and its seed, then a line per game. Pairs
// with both games are kept; a pair cut short is played again from its start.
#pragma once

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tools/match/game_record.h"
#include "tools/match/match_settings.h"

namespace Match {

class MatchJournal {
 public:
  // Opens or starts the journal at `path` for the match of `settings`,
  // whose seed it sets to the journal's when none was given; false, with
  // the reason, when the file holds another match or cannot be written.
  bool open(const std::string& path, const std::vector<std::string>& identity, Settings& settings,
            std::string& error);

  // The games of the whole pairs recorded before this run.
  const std::vector<GameRecord>& resumed() const { return resumed_; }
  bool has_pair(std::int64_t pair) const { return pairs_.count(pair) > 0; }
  // Appends a finished game, flushed at once.
  void add(const GameRecord& r);

  // Leaves in a PGN file of the match only the games of the resumed pairs,
  // which the games of this run then follow.
  bool keep_resumed_games(const std::string& pgn_path, std::string& error) const;

 private:
  std::ofstream out_;
  std::vector<GameRecord> resumed_;
  std::set<std::int64_t> pairs_;
};

}  // namespace Match
