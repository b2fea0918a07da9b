// The openings of a match: positions from an EPD file, or games of a PGN
// file whose moves are played as book moves, or the start position (or the
// 960 Chess960 starts); and which one each round of pairs plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Match {

struct Opening {
  std::string fen;                 // the position the game sets up
  std::vector<std::string> moves;  // book moves after it, in protocol text
  std::string label;               // "book.epd:12", for the reports
};

// False, with the reason (file and line), when the file cannot be read, holds
// no opening, or holds a position or move that is not legal chess (or, in
// standard chess, castling rights only Chess960 knows).
bool read_openings(const std::string& path, const std::string& format, bool chess960,
                   std::vector<Opening>& out, std::string& error);

// The openings of the rounds: round r plays order[r % size], starting at
// the 1-based `first`; random order is a seeded shuffle.
class OpeningSchedule {
 public:
  // `chess960_starts`: no book, the rounds draw from the 960 starts.
  OpeningSchedule(std::vector<Opening> book, bool chess960_starts, bool random, std::uint64_t seed,
                  int first);
  const Opening& of_round(std::int64_t round) const;
  std::size_t size() const { return book_.size(); }

 private:
  std::vector<Opening> book_;
  std::vector<std::size_t> order_;
  int first_;
};

}  // namespace Match
