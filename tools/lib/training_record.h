// One kept position of a self-play game, as data generation writes it and the
// trainer reads it: 32 bytes, little-endian, no castling or en-passant state
// (the network's inputs do not see them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

struct TrainingRecord {
  std::uint64_t occupied;     // one bit per occupied square
  std::uint8_t pieces[16];    // piece codes of the occupied squares, ascending, low nibble first
  std::int16_t score;         // search score, side to move's view, engine units
  std::uint8_t side_to_move;  // 0 white, 1 black
  std::uint8_t result;        // game result for white: 0 lost, 1 drawn, 2 won
  std::uint8_t rule50;
  std::uint8_t reserved;
  std::uint16_t game_ply;
};
static_assert(sizeof(TrainingRecord) == 32);

// The pieces of a record, the form the trainer works with.
struct RecordPosition {
  Color side_to_move;
  Square king[2];
  int count = 0;  // non-king pieces
  Piece piece[30];
  Square square[30];
};

TrainingRecord make_record(const Board& board, Value score);
RecordPosition unpack_record(const TrainingRecord& r);
// A FEN of the record's position (no castling rights, no en-passant square).
std::string record_fen(const TrainingRecord& r);

// Game result from the side to move's view: 0, 0.5 or 1.
inline float record_outcome(const TrainingRecord& r) {
  const float white = r.result * 0.5f;
  return r.side_to_move == White ? white : 1.0f - white;
}

// Every record of a file; false if it cannot be read or its size is not a
// whole number of records.
bool read_records(const std::string& path, std::vector<TrainingRecord>& out);
