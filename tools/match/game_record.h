// What a finished game leaves: its place in the match, the result and why,
// a forfeit if one side failed, each side's search figures and its PGN. A
// record is also one line of text, the form in which the tasks of a Slurm
// array hand their games to the run that combines them.
#pragma once

#include <cstdint>
#include <string>

#include "tools/match/uci_engine.h"

namespace Match {

struct SideFigures {  // of one engine in one game
  std::int64_t moves = 0, depth_sum = 0, ms_sum = 0, nps_sum = 0, nps_moves = 0;
};

struct GameRecord {
  std::int64_t pair = 0;     // the pair's number in the match, from 0
  int game = 0;              // 0 or 1 within the pair
  int pairing = 0;           // which pairing of a gauntlet (0 with two engines)
  int white = 0, black = 1;  // engine numbers
  int result = 0;            // for white: 2 won, 1 drawn, 0 lost
  int plies = 0;
  Failure failure = Failure::None;
  int failed_engine = -1;
  std::string termination;  // "White mates", "Draw by adjudication", ...
  std::string opening;      // its label
  SideFigures figures[2];   // white's, black's
  std::string pgn;          // the game as PGN, empty in a combined run

  const char* result_text() const { return result == 2 ? "1-0" : result == 0 ? "0-1" : "1/2-1/2"; }
  // The points of engine `e` in this game, in half points.
  int half_points_of(int e) const { return e == white ? result : 2 - result; }
  std::string line() const;  // the figures, without the PGN
  static bool from_line(const std::string& text, GameRecord& out);
};

}  // namespace Match
