/*
 * Plays and takes back moves, changing the board in place while each ply's keys, counters and
 * check data go into a state the caller supplies. Playing copies the leading fields of the current
 * state, links the new one to it and updates the key by XOR. Taking back reverses the piece moves
 * but restores the rest by stepping to the previous state, so moves are undone last first and
 * states must outlive their move.
 */
#include <cstddef>
#include <cstring>

#include "board/board.h"

namespace {

// The fields up to `key` carry over from the previous state.
constexpr std::size_t CarriedBytes = offsetof(BoardState, key);
// A null move keeps everything but the changed pieces.
constexpr std::size_t NullCarriedBytes = offsetof(BoardState, dirty);

}  // namespace

void Board::play_move(Move m, BoardState& next, bool checking) {
  // Only the owning worker counts, so a plain load and store suffice: others
  // read the counter, and a locked add would cost more than the rest of the move.
  auto& nodes = owner_->node_count;
  nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

  std::memcpy(static_cast<void*>(&next), static_cast<const void*>(st_), CarriedBytes);
  next.previous = st_;
  st_ = &next;
  BoardState& st = next;
  HashKey k = st.previous->key ^ Zobrist.side;

  ++game_ply_;
  ++st.rule50;
  ++st.plies_from_null;
  ++st.ply;
  DirtyPieces& dirty = st.dirty;
  dirty.count = 1;

  const Color us = side_to_move_, them = opposite(us);
  const Square from = move_from(m);
  Square to = move_to(m);
  const Piece pc = squares_[from];
  Piece captured = move_kind(m) == EnPassant ? make_piece(them, Pawn) : squares_[to];

  if (move_kind(m) == Castling) {
    // The destination is the rook's square, so comparing squares gives the side: a king on e1 (4)
    // taking h1 (7) ends on g1, the rook on f1.
    const bool king_side = to > from;
    const Square rook_from = to;
    const Square king_to = relative_square(us, king_side ? SqG1 : SqC1);
    const Square rook_to = relative_square(us, king_side ? SqF1 : SqD1);
    const Piece rook = squares_[rook_from];
    dirty.count = 2;
    dirty.piece[0] = pc, dirty.from[0] = from, dirty.to[0] = king_to;
    dirty.piece[1] = rook, dirty.from[1] = rook_from, dirty.to[1] = rook_to;
    lift_piece(from);
    lift_piece(rook_from);
    squares_[from] = squares_[rook_from] = NoPiece;  // the squares may overlap in Chess960
    place_piece(pc, king_to);
    place_piece(rook, rook_to);
    k ^= Zobrist.piece_square[rook][rook_from] ^ Zobrist.piece_square[rook][rook_to];
    // From here on the king's real destination counts, for its key change and the castling mask.
    to = king_to;
    captured = NoPiece;
  }

  if (captured) {
    Square capture_square = to;
    if (kind_of(captured) == Pawn) {
      // Here to is the empty square behind the pawn: White's e5xd6 lands on 43, and the pawn comes
      // off 43 - 8 = 35.
      if (move_kind(m) == EnPassant) capture_square -= pawn_push(us);
      st.pawn_key ^= Zobrist.piece_square[captured][capture_square];
    } else {
      st.non_pawn_material[them] -= PieceValueTable[MidGame][captured];
    }
    dirty.count = 2;
    dirty.piece[1] = captured, dirty.from[1] = capture_square, dirty.to[1] = NoSquare;
    lift_piece(capture_square);
    if (move_kind(m) == EnPassant) squares_[capture_square] = NoPiece;
    k ^= Zobrist.piece_square[captured][capture_square];
    // The count, already lowered by lift_piece, indexes the number to remove: of two knights one
    // stays, so index 1 is toggled. A promotion that adds the second knight toggles the same
    // index.
    st.material_key ^= Zobrist.piece_square[captured][piece_count_[captured]];
    st.rule50 = 0;
  }

  k ^= Zobrist.piece_square[pc][from] ^ Zobrist.piece_square[pc][to];

  if (st.en_passant != NoSquare) {
    k ^= Zobrist.en_passant[file_of(st.en_passant)];
    st.en_passant = NoSquare;
  }

  if (st.castling_rights) {
    if (CastleRights lost = castling_rights_mask_[from] | castling_rights_mask_[to]) {
      CastleRights rights = st.castling_rights & ~lost;
      k ^= Zobrist.castling[st.castling_rights] ^ Zobrist.castling[rights];
      st.castling_rights = rights;
    }
  }

  if (move_kind(m) != Castling) {
    dirty.piece[0] = pc, dirty.from[0] = from, dirty.to[0] = to;
    shift_piece(from, to);
  }

  if (kind_of(pc) == Pawn) {
    // A double push gives 16, as e2 (12) ^ e4 (28); a single push gives 24, as 12 ^ 20.
    if ((from ^ to) == 16) {
      const Square passed = to - pawn_push(us);
      // The square is recorded only if an enemy pawn attacks it, so otherwise the key equals that
      // of the same position reached without a double push.
      if (PawnAttackTable[us][passed] & pieces(them, Pawn)) {
        st.en_passant = passed;
        k ^= Zobrist.en_passant[file_of(passed)];
      }
    } else if (move_kind(m) == Promotion) {
      const Piece promoted = make_piece(us, promotion_kind(m));
      lift_piece(to);
      place_piece(promoted, to);
      dirty.to[0] = NoSquare;
      dirty.piece[dirty.count] = promoted;
      dirty.from[dirty.count] = NoSquare;
      dirty.to[dirty.count] = to;
      ++dirty.count;
      // The shared pawn line below toggles this term again; the two cancel, leaving just the
      // pawn's removal from its origin.
      st.pawn_key ^= Zobrist.piece_square[pc][to];
      k ^= Zobrist.piece_square[promoted][to] ^ Zobrist.piece_square[pc][to];
      st.material_key ^= Zobrist.piece_square[promoted][piece_count_[promoted] - 1] ^
                         Zobrist.piece_square[pc][piece_count_[pc]];
      st.non_pawn_material[us] += PieceValueTable[MidGame][promoted];
    }
    st.pawn_key ^= Zobrist.piece_square[pc][from] ^ Zobrist.piece_square[pc][to];
    st.rule50 = 0;
  }

  st.captured = captured;
  st.key = k;
  st.checkers = checking ? attackers_of(king_square(them)) & pieces(us) : 0;

  side_to_move_ = them;
  update_check_info(st);

  // Distance to an earlier occurrence; negative when that one was already a
  // repetition, so the position has now occurred three times.
  st.repetition = 0;
  // Captures and pawn moves reset rule50, null moves the other counter, so the scan stops there.
  // With end 6 it compares the states 4 and 6 plies back, where the same side is to move.
  const int end = st.rule50 < st.plies_from_null ? st.rule50 : st.plies_from_null;
  if (end >= 4) {
    const BoardState* earlier = st.previous->previous;
    for (int i = 4; i <= end; i += 2) {
      earlier = earlier->previous->previous;
      if (earlier->key == st.key) {
        st.repetition = earlier->repetition ? -i : i;
        break;
      }
    }
  }
}

// The move must be the last one played, since its captured piece is read from the current state
// before the pointer steps back.
void Board::take_back(Move m) {
  side_to_move_ = opposite(side_to_move_);
  const Color us = side_to_move_;
  const Square from = move_from(m);
  const Square to = move_to(m);

  // The pawn returns to the promotion square first, so that the common shift below carries it
  // home.
  if (move_kind(m) == Promotion) {
    lift_piece(to);
    place_piece(make_piece(us, Pawn), to);
  }

  if (move_kind(m) == Castling) {
    const bool king_side = to > from;
    const Square king_to = relative_square(us, king_side ? SqG1 : SqC1);
    const Square rook_to = relative_square(us, king_side ? SqF1 : SqD1);
    const Piece king = squares_[king_to], rook = squares_[rook_to];
    lift_piece(king_to);
    lift_piece(rook_to);
    squares_[king_to] = squares_[rook_to] = NoPiece;
    place_piece(king, from);
    place_piece(rook, to);
  } else {
    shift_piece(to, from);
    if (Piece captured = st_->captured) {
      Square capture_square = to;
      if (move_kind(m) == EnPassant) capture_square -= pawn_push(us);
      place_piece(captured, capture_square);
    }
  }

  st_ = st_->previous;
  --game_ply_;
}

// The wider copy brings the key and checkers along, so the key is patched in place. Unlike a real
// move, this leaves game_ply_ and the node counter alone.
void Board::play_null(BoardState& next) {
  std::memcpy(static_cast<void*>(&next), static_cast<const void*>(st_), NullCarriedBytes);
  next.previous = st_;
  st_ = &next;
  BoardState& st = next;
  st.dirty.count = 0;
  st.dirty.piece[0] = NoPiece;
  ++st.ply;

  if (st.en_passant != NoSquare) {
    st.key ^= Zobrist.en_passant[file_of(st.en_passant)];
    st.en_passant = NoSquare;
  }
  st.key ^= Zobrist.side;
  // The transposition table prefetch for the null-move position belongs to the
  // search, which knows the table; it prefetches lookup_key() itself.

  ++st.rule50;
  st.plies_from_null = 0;
  side_to_move_ = opposite(side_to_move_);
  update_check_info(st);
  st.repetition = 0;
}

void Board::take_back_null() {
  st_ = st_->previous;
  side_to_move_ = opposite(side_to_move_);
}

// Leaves the board untouched and covers only the mover, a piece on the destination and the side to
// move. Castling, promotion and changes of castling rights or en passant square are left out, so
// play_move may store a different key.
HashKey Board::predicted_key(Move m) const {
  const Square from = move_from(m), to = move_to(m);
  const Piece pc = squares_[from];
  HashKey k =
      st_->key ^ Zobrist.side ^ Zobrist.piece_square[pc][from] ^ Zobrist.piece_square[pc][to];
  if (Piece victim = squares_[to]) k ^= Zobrist.piece_square[victim][to];
  return k;
}
