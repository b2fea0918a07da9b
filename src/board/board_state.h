// The per-ply record of a position: what making a move changes or what is
// costly to recompute. States chain back through `previous` to the state the
// position was set up with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "board/types.h"

// Pieces a move changed, for the incremental network update. Entry 0 is the
// moving piece; a from of 64 means the piece appeared, a to of 64 that it left.
struct DirtyPieces {
  int count;
  Piece piece[3];
  Square from[3];
  Square to[3];
};

enum AccumulatorStatus : std::int32_t { Pending = 0, Ready = 1, Rebuild = 2 };

// The network's first layer has this many values per perspective.
constexpr int AccumulatorWidth = 256;

// The network's first-layer sums for both perspectives, kept per state so that
// a position reached by a move can derive them from an earlier one.
struct alignas(64) InputAccumulator {
  std::int16_t values[2][AccumulatorWidth];
  AccumulatorStatus status[2];
};

struct alignas(64) BoardState {
  // Copied from the previous state by a move.
  HashKey pawn_key;
  HashKey material_key;
  Value non_pawn_material[2];
  CastleRights castling_rights;
  int rule50;
  int plies_from_null;
  Square en_passant;

  // Recomputed by every move.
  HashKey key;
  Bitboard checkers;
  Piece captured;
  BoardState* previous;
  Bitboard blockers[2];
  Bitboard pinners[2];
  Bitboard check_squares[8];
  int repetition;

  InputAccumulator accumulator;
  DirtyPieces dirty;
};

struct MaterialRecord;
struct PawnRecord;

// What a board needs from the worker that owns it: the node counter bumped by
// every move made, the worker's evaluation caches (the material table is also
// prefetched when material changes) and the contempt its search set.
struct BoardOwner {
  std::atomic<std::uint64_t> node_count{0};
  // The evaluation's tables, of a size the evaluation chooses; the board only
  // prefetches the material entry of a capture, so it keeps what that needs.
  MaterialRecord* material_table = nullptr;
  PawnRecord* pawn_table = nullptr;
  std::uint64_t material_index_mask = 0;  // entries - 1
  std::size_t material_record_size = 0;   // for the prefetch, which cannot see the type
  TaperedScore contempt = 0;              // White's point of view
};

// The states of a game with stable addresses: the slot for the synthetic state
// before the root (used only when the FEN has a live en-passant square), the
// root, then one state per move played.
class BoardStateList {
 public:
  BoardStateList() : states_(2) {}

  BoardState* before_root() { return &states_[0]; }
  BoardState* root() { return &states_[1]; }
  BoardState* push() { return &states_.emplace_back(); }
  BoardState& back() { return states_.back(); }

 private:
  std::deque<BoardState> states_;  // value-initialised, so zero-filled
};
