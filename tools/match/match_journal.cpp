/*
 * Keeps the games of a match in a text file and restores them when the match goes on. Opening
 * checks that the file belongs to the same match, takes over its seed, collects the whole pairs
 * and rewrites the file with just those; finished games are then appended one line at a time. The
 * PGN file is cut down by the same set of pairs, so open() must come before keep_resumed_games().
 */
#include "tools/match/match_journal.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace Match {

namespace {

constexpr const char* Mark = "trelwick-match journal";

// Word order matters: open() compares the identity word by word with what this line recorded.
std::string header(const std::vector<std::string>& identity, std::uint64_t seed) {
  std::string line = std::string(Mark) + "\tseed " + std::to_string(seed);
  for (const std::string& word : identity) line += "\t" + word;
  return line;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

bool MatchJournal::open(const std::string& path, const std::vector<std::string>& identity,
                        Settings& s, std::string& error) {
  std::error_code ec;
  // An empty file counts as no journal, so it skips the checks and gets a fresh header below.
  if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) {
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    std::vector<std::string> fields = split_tabs(first);
    // The count is tested first because the two fields after it are read by index.
    if (fields.size() < 2 || fields[0] != Mark || fields[1].rfind("seed ", 0) != 0) {
      error = path + " is not a journal of trelwick-match";
      return false;
    }
    const std::vector<std::string> recorded(fields.begin() + 2, fields.end());
    if (recorded != identity) {
      error = path + " holds the games of another match; its words, outputs, length and seed " +
              "left out, were: " + joined(recorded);
      return false;
    }
    std::uint64_t seed = 0;
    try {
      // Skips the five characters of "seed ", so "seed 42" gives 42.
      seed = std::stoull(fields[1].substr(5));
    } catch (const std::exception&) {
      error = path + ": unreadable seed \"" + fields[1] + "\"";
      return false;
    }
    // Only a seed the user asked for can conflict; otherwise the recorded one is taken over
    // without a word.
    if (s.seed_given && s.seed != seed) {
      error = path + " holds the games of seed " + std::to_string(seed) + ", not " +
              std::to_string(s.seed);
      return false;
    }
    s.seed = seed;
    // A line cut off mid-write, or a pair with one game, is dropped.
    std::map<std::int64_t, std::array<std::optional<GameRecord>, 2>> pairs;
    for (std::string line; std::getline(in, line);) {
      GameRecord r;
      if (!GameRecord::from_line(line, r)) continue;
      std::optional<GameRecord>& slot = pairs[r.pair][static_cast<std::size_t>(r.game)];
      // If a game is recorded twice, the first line wins.
      if (!slot) slot = r;
    }
    // The map runs in order of pair number, so the rewritten journal is sorted even if concurrent
    // games finished in another order.
    for (const auto& [pair, two] : pairs) {
      if (!two[0] || !two[1]) continue;
      resumed_.push_back(*two[0]);
      resumed_.push_back(*two[1]);
      pairs_.insert(pair);
    }
  }
  // Written anew through a temporary file, so that an interruption here
  // leaves the old journal whole.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << header(identity, s.seed) << '\n';
    for (const GameRecord& r : resumed_) out << r.line() << '\n';
    // Flushing here brings out a write error, such as a full disk, before the rename replaces the
    // old journal.
    if (!out.flush()) {
      error = "cannot write " + temporary;
      return false;
    }
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    error = "cannot replace " + path + ": " + ec.message();
    return false;
  }
  // Opened only after the rename, so that add() appends to the new file and not to the one it
  // replaced.
  out_.open(path, std::ios::app);
  if (!out_) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

void MatchJournal::add(const GameRecord& r) { out_ << r.line() << '\n' << std::flush; }

bool MatchJournal::keep_resumed_games(const std::string& pgn_path, std::string& error) const {
  std::ifstream in(pgn_path);
  if (!in) return true;  // nothing written yet
  // Each game of the match's PGN starts with its Event tag and carries its
  // pair and game number as the Round tag "pair.game", from 1.
  std::vector<std::string> games;
  for (std::string line; std::getline(in, line);) {
    // Text ahead of the first Event tag gets a block of its own, so that games.back() exists.
    if (line.rfind("[Event ", 0) == 0 || games.empty()) games.emplace_back();
    games.back() += line + '\n';
  }
  std::string kept;
  for (const std::string& game : games) {
    const std::size_t tag = game.find("\n[Round \"");
    // A game cut off before its Round tag cannot be matched to a pair and is dropped.
    if (tag == std::string::npos) continue;
    // The searched text is 9 characters long, which leads to the number, and atoll stops at the
    // dot: "12.2" gives 12, which is pair 11 counted from 0.
    const std::int64_t pair = std::atoll(game.c_str() + tag + 9) - 1;
    if (has_pair(pair)) kept += game;
  }
  std::ofstream out(pgn_path, std::ios::trunc);
  out << kept;
  if (!out.flush()) {
    error = "cannot write " + pgn_path;
    return false;
  }
  return true;
}

}  // namespace Match
