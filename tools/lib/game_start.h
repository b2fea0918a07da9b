// Where a self-play game starts. Most games start from a book line plus a few
// random plies and keep positions from a middle-game ply on; a share can start
// from the standard start position or a Chess960 start instead, play random
// moves now and then in their first plies for variety, and keep positions
// from the first ply on, so the network sees the opening and the king and rook
// placements of Chess960.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rng.h"

struct GameStartSettings {
  int random_plies = 6;        // book games: 1 to N random plies before the first search
  int min_ply = 12;            // book games: keep positions from this game ply on
  double chess960_share = 0;   // of all games, from a Chess960 start position
  double startpos_share = 0;   // of all games, from the standard start position
  int start_random_plies = 8;  // start games: each of the first N moves is random by half
  int start_min_ply = 1;       // start games: keep positions from this game ply on
};

struct GameStart {
  std::string fen;
  bool chess960 = false;
  int random_prefix = 0;  // random plies before the first search
  int random_window = 0;  // searched plies whose move may be replaced by a random one
  int min_ply = 0;
};

// The FEN of Chess960 start position `index` (0 to 959, 518 is the standard
// one) in the usual numbering, castling rights as the rooks' files.
std::string chess960_start_fen(int index);

class GameStarts {
 public:
  // `book960` empty: Chess960 games start from any of the 960 positions.
  GameStarts(const GameStartSettings& settings, std::vector<std::string> book,
             std::vector<std::string> book960);

  // The start of the game seeded with `game_seed`, whose move choices then
  // come from `rng` (seeded with the same number). A book game draws from
  // `rng` exactly what it drew before the other kinds existed, so data of
  // earlier seeds stays reproducible; the kind comes from a separate stream.
  GameStart choose(std::uint64_t game_seed, XorShiftRng& rng) const;

 private:
  GameStartSettings settings_;
  std::vector<std::string> book_, book960_;
};
