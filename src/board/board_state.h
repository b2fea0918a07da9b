// The per-ply record of a position: what making a move changes or what is
// costly to recompute. States chain back through `previous` to the state the
// position was set up with.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "board/types.h"

// Pieces a move changed, for whoever keeps sums over the pieces. Entry 0 is
// the moving piece; a from of 64 means the piece appeared, a to of 64 that it
// left. A null move changes none.
struct DirtyPieces {
  int count;
  Piece piece[3];
  Square from[3];
  Square to[3];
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
  int ply;  // moves made since the position was set up, null moves included

  // Recomputed by every move.
  HashKey key;
  Bitboard checkers;
  Piece captured;
  BoardState* previous;
  Bitboard blockers[2];
  Bitboard pinners[2];
  Bitboard check_squares[8];
  int repetition;

  DirtyPieces dirty;
};

// What a board needs from the worker that owns it: the node counter bumped by
// every move made. Owners may carry more for the layers above.
struct BoardOwner {
  std::atomic<std::uint64_t> node_count{0};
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
