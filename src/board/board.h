// The chess position: squares, bitboards, the castling data Chess960 needs, a
// running piece-square score and the current state of the chain.
#pragma once

#include <string>
#include <string_view>

#include "board/bitboard.h"
#include "board/board_state.h"
#include "board/piece_square.h"
#include "board/zobrist.h"

class Board {
 public:
  // The caller owns `state` and `before_root`; the latter receives the synthetic
  // previous state when the FEN names a usable en-passant square.
  Board& set_from_fen(std::string_view fen, bool chess960, BoardState* state,
                      BoardState* before_root, BoardOwner* owner);
  std::string to_fen() const;

  // --- Piece placement -------------------------------------------------------
  Bitboard occupancy() const { return by_type_[AllKinds]; }
  Bitboard pieces(Color c) const { return by_color_[c]; }
  Bitboard pieces(PieceKind k) const { return by_type_[k]; }
  Bitboard pieces(PieceKind k1, PieceKind k2) const { return by_type_[k1] | by_type_[k2]; }
  Bitboard pieces(Color c, PieceKind k) const { return by_color_[c] & by_type_[k]; }
  Bitboard pieces(Color c, PieceKind k1, PieceKind k2) const {
    return by_color_[c] & (by_type_[k1] | by_type_[k2]);
  }
  Piece piece_at(Square s) const { return squares_[s]; }
  bool empty(Square s) const { return squares_[s] == NoPiece; }
  Square king_square(Color c) const { return lowest_square(pieces(c, King)); }
  int piece_count(Piece pc) const { return piece_count_[pc]; }
  Piece moved_piece(Move m) const { return squares_[move_from(m)]; }

  // --- Game data -------------------------------------------------------------
  Color side_to_move() const { return side_to_move_; }
  int game_ply() const { return game_ply_; }
  bool chess960() const { return chess960_; }
  TaperedScore psq_score() const { return psq_; }
  BoardOwner* owner() const { return owner_; }
  BoardState* state() const { return st_; }

  HashKey key() const { return st_->key; }
  HashKey pawn_key() const { return st_->pawn_key; }
  HashKey material_key() const { return st_->material_key; }
  Value non_pawn_material(Color c) const { return st_->non_pawn_material[c]; }
  Value non_pawn_material() const {
    return st_->non_pawn_material[White] + st_->non_pawn_material[Black];
  }
  int rule50() const { return st_->rule50; }
  Square en_passant_square() const { return st_->en_passant; }
  Bitboard checkers() const { return st_->checkers; }
  bool in_check() const { return st_->checkers != 0; }
  Piece captured_piece() const { return st_->captured; }
  Bitboard blockers(Color c) const { return st_->blockers[c]; }
  Bitboard pinners(Color c) const { return st_->pinners[c]; }
  Bitboard check_squares(PieceKind k) const { return st_->check_squares[k]; }

  CastleRights castling_rights() const { return st_->castling_rights; }
  bool can_castle(CastleRights r) const { return st_->castling_rights & r; }
  bool castling_path_blocked(CastleRights r) const { return castling_path_[r] & occupancy(); }
  Square castling_rook_square(CastleRights r) const { return castling_rook_square_[r]; }

  // The position key salted with the 50-move counter, so that positions near a
  // rule draw do not share table slots with fresh ones.
  HashKey lookup_key() const;

  // --- Attacks and checks ----------------------------------------------------
  Bitboard attackers_of(Square s, Bitboard occupied) const;
  Bitboard attackers_of(Square s) const { return attackers_of(s, occupancy()); }
  Bitboard line_blockers(Bitboard sliders, Square s, Bitboard& pinners) const;

  // --- Moves (make_move.cpp) -------------------------------------------------
  void play_move(Move m, BoardState& next) { play_move(m, next, is_checking_move(m)); }
  void play_move(Move m, BoardState& next, bool checking);
  void take_back(Move m);
  void play_null(BoardState& next);
  void take_back_null();
  HashKey predicted_key(Move m) const;

  // --- Rules (legality.cpp, repetition.cpp) ----------------------------------
  bool is_legal(Move m) const;
  bool is_pseudo_legal(Move m) const;
  bool is_checking_move(Move m) const;
  bool see_at_least(Move m, Value threshold) const;
  bool is_rule_draw(int ply) const;
  bool has_upcoming_repetition(int ply) const;

 private:
  void place_piece(Piece pc, Square s);
  void lift_piece(Square s);
  void shift_piece(Square from, Square to);
  void add_castling_right(Color c, Square rook_from);
  void update_check_info(BoardState& st) const;
  void set_en_passant_from_fen(Square ep);

  Piece squares_[64];
  Bitboard by_type_[8];
  Bitboard by_color_[2];
  int piece_count_[16];
  CastleRights castling_rights_mask_[64];
  Square castling_rook_square_[16];
  Bitboard castling_path_[16];
  int game_ply_;
  Color side_to_move_;
  TaperedScore psq_;
  BoardOwner* owner_;
  BoardState* st_;
  bool chess960_;
};

// Castling is encoded as the king taking its own rook: not a capture.
inline bool is_capture(const Board& b, Move m) {
  return (!b.empty(move_to(m)) && move_kind(m) != Castling) || move_kind(m) == EnPassant;
}
inline bool is_capture_or_promotion(const Board& b, Move m) {
  return move_kind(m) == Promotion || is_capture(b, m);
}

// One bishop each, on squares of different colours.
inline bool opposite_bishops(const Board& b) {
  return b.piece_count(WhiteBishop) == 1 && b.piece_count(BlackBishop) == 1 &&
         ((b.pieces(White, Bishop) & DarkSquares) != 0) !=
             ((b.pieces(Black, Bishop) & DarkSquares) != 0);
}

// The colour mirror of a FEN: ranks reversed, colours and side swapped, the
// en-passant rank mirrored, counters kept.
std::string mirror_fen(const std::string& fen);

// Why the rest of the engine cannot take this position (set from a FEN), or
// nullptr when it can: one king each, at most 16 pieces a side, no pawn on the
// first or last rank, and the side that just moved not left in check.
const char* position_problem(const Board& board);

// Why a FEN text is refused before it is read, or nullptr: the side to move
// must follow the piece placement as "w" or "b". The reader takes anything
// else for Black, which for a field left out is a guess at the position.
const char* fen_text_problem(std::string_view fen);

// --- Inline primitives ---------------------------------------------------------

inline void Board::place_piece(Piece pc, Square s) {
  squares_[s] = pc;
  by_type_[AllKinds] |= SquareBit[s];
  by_type_[kind_of(pc)] |= SquareBit[s];
  by_color_[color_of(pc)] |= SquareBit[s];
  ++piece_count_[pc];
  ++piece_count_[color_of(pc) * 8];
  psq_ = add_scores(psq_, piece_square[pc][s]);
}

// Leaves squares_[s] alone: the caller overwrites or clears it.
inline void Board::lift_piece(Square s) {
  Piece pc = squares_[s];
  by_type_[AllKinds] ^= SquareBit[s];
  by_type_[kind_of(pc)] ^= SquareBit[s];
  by_color_[color_of(pc)] ^= SquareBit[s];
  --piece_count_[pc];
  --piece_count_[color_of(pc) * 8];
  psq_ = add_scores(psq_, -piece_square[pc][s]);
}

inline void Board::shift_piece(Square from, Square to) {
  Piece pc = squares_[from];
  Bitboard both = SquareBit[from] | SquareBit[to];
  by_type_[AllKinds] ^= both;
  by_type_[kind_of(pc)] ^= both;
  by_color_[color_of(pc)] ^= both;
  squares_[from] = NoPiece;
  squares_[to] = pc;
  psq_ = add_scores(psq_, add_scores(piece_square[pc][to], -piece_square[pc][from]));
}

inline Bitboard Board::attackers_of(Square s, Bitboard occupied) const {
  return (PawnAttackTable[Black][s] & pieces(White, Pawn)) |
         (PawnAttackTable[White][s] & pieces(Black, Pawn)) |
         (EmptyBoardAttacks[Knight][s] & pieces(Knight)) |
         (rook_attacks(s, occupied) & pieces(Rook, Queen)) |
         (bishop_attacks(s, occupied) & pieces(Bishop, Queen)) |
         (EmptyBoardAttacks[King][s] & pieces(King));
}

inline HashKey mix_key(HashKey k) { return k * 6364136223846793005ULL + 1442695040888963407ULL; }

inline HashKey Board::lookup_key() const {
  return st_->rule50 < 14 ? st_->key : st_->key ^ mix_key((st_->rule50 - 14) / 8);
}
