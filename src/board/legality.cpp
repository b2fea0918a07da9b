// Queries on a pseudo-legal move: legality, check, static exchange.
#include "board/board.h"
#include "board/movegen.h"

// Answers questions about one move without playing it: whether it is pseudo-legal, whether it
// leaves our king attacked, whether it gives check, and whether the exchange it starts meets a
// threshold. is_legal expects a move that already passed is_pseudo_legal or came from the
// generator, because it leaves the answering of an existing check to them. The tests lean on the
// blockers, pinners and check squares of the current position, and for en passant on the state
// before it, which must therefore exist.
bool Board::is_legal(Move m) const {
  const Color us = side_to_move_, them = opposite(us);
  const Square from = move_from(m), to = move_to(m);
  const Square king = king_square(us);

  if (move_kind(m) == EnPassant) {
    // The blockers before the enemy's double step also catch both pawns
    // leaving the rank between our king and an enemy rook.
    if (st_->previous->blockers[us] & SquareBit[from]) return aligned(from, to, king);
    return true;
  }

  if (move_kind(m) == Castling) {
    const Square king_to = relative_square(us, to > from ? SqG1 : SqC1);
    const SquareStep step = king_to > from ? West : East;
    for (Square s = king_to; s != from; s += step)
      if (attackers_of(s) & pieces(them)) return false;
    // In Chess960 the castling rook may be what shields the king.
    return !chess960_ || !(blockers(us) & SquareBit[to]);
  }

  if (from == king) return !(attackers_of(to) & pieces(them));

  return !(blockers(us) & SquareBit[from]) || aligned(from, to, king);
}

bool Board::is_pseudo_legal(Move m) const {
  const Color us = side_to_move_;
  const Square from = move_from(m), to = move_to(m);
  const Piece pc = squares_[from];

  // Special moves are looked up in a freshly generated list, so the tests below deal with normal
  // moves only. The evasion generator has to be used when in check.
  if (move_kind(m) != NormalMove) {
    ScoredMove moves[MaxMoves];
    ScoredMove* end = in_check() ? generate_moves<Evasions>(*this, moves)
                                 : generate_moves<NonEvasions>(*this, moves);
    for (ScoredMove* sm = moves; sm != end; ++sm)
      if (sm->move == m) return true;
    return false;
  }

  if (promotion_kind(m) != Knight) return false;  // the promotion field must be empty
  if (pc == NoPiece || color_of(pc) != us) return false;
  if (pieces(us) & SquareBit[to]) return false;

  if (kind_of(pc) == Pawn) {
    if ((Rank1Bits | Rank8Bits) & SquareBit[to]) return false;
    const SquareStep up = pawn_push(us);
    const bool capture =
        (PawnAttackTable[us][from] & SquareBit[to]) && (pieces(opposite(us)) & SquareBit[to]);
    const bool single = to == from + up && empty(to);
    const bool twice =
        to == from + 2 * up && relative_rank_of(us, from) == 1 && empty(to) && empty(from + up);
    if (!capture && !single && !twice) return false;
  } else if (!(attacks_from(kind_of(pc), from, occupancy()) & SquareBit[to])) {
    return false;
  }

  // In check a move must also answer the check, as the evasion generator's moves do. The king is
  // lifted from the occupancy here: with a rook on e8 and the king on e4, the king itself would
  // hide e3 from the rook, and is_legal, which leaves it on the board, would let that retreat
  // pass.
  if (const Bitboard checkers = in_check() ? st_->checkers : 0) {
    if (kind_of(pc) != King) {
      if (more_than_one(checkers)) return false;
      const Square checker = lowest_square(checkers);
      if (!((between_squares(checker, king_square(us)) | checkers) & SquareBit[to])) return false;
    } else if (attackers_of(to, occupancy() ^ SquareBit[from]) & pieces(opposite(us))) {
      return false;
    }
  }
  return true;
}

bool Board::is_checking_move(Move m) const {
  const Color us = side_to_move_, them = opposite(us);
  const Square from = move_from(m), to = move_to(m);
  const Square enemy_king = king_square(them);

  if (st_->check_squares[kind_of(squares_[from])] & SquareBit[to]) return true;
  // A blocker that leaves the line to the enemy king uncovers the slider behind it; moving along
  // the line keeps it shut.
  if ((blockers(them) & SquareBit[from]) && !aligned(from, to, enemy_king)) return true;

  switch (move_kind(m)) {
    case NormalMove:
      return false;
    case Promotion:
      // The pawn is taken out of the occupancy, so a queen promoting from e7 to e8 is seen to
      // check a king on e1 down an otherwise empty file.
      return attacks_from(promotion_kind(m), to, occupancy() ^ SquareBit[from]) &
             SquareBit[enemy_king];
    case EnPassant:
      // The double step may have blocked a check that the capture reopens, or
      // both pawns may leave the king's rank; the state before it tells.
      if (st_->previous->checkers) return true;
      return rank_of(from) == rank_of(enemy_king) &&
             (st_->previous->blockers[them] & SquareBit[from]);
    default: {  // castling
      // Our king on its new square can stand in the rook's way (Chess960).
      const Square king_to = relative_square(us, to > from ? SqG1 : SqC1);
      const Square rook_to = relative_square(us, to > from ? SqF1 : SqD1);
      if (!(EmptyBoardAttacks[Rook][rook_to] & SquareBit[enemy_king])) return false;
      const Bitboard occupied =
          (occupancy() ^ SquareBit[from] ^ SquareBit[to]) | SquareBit[king_to] | SquareBit[rook_to];
      return rook_attacks(rook_to, occupied) & SquareBit[enemy_king];
    }
  }
}

bool Board::see_at_least(Move m, Value threshold) const {
  if (move_kind(m) != NormalMove) return threshold <= 0;

  const Square from = move_from(m), to = move_to(m);
  // swap first holds the margin over the threshold if nothing recaptures, then what is still owed
  // once the capturer is lost. Pawn takes pawn at threshold 0 gives P, then P - P = 0, so it
  // passes without a look at the defenders.
  int swap = PieceValueTable[MidGame][squares_[to]] - threshold;
  if (swap < 0) return false;
  swap = PieceValueTable[MidGame][squares_[from]] - swap;
  if (swap <= 0) return true;

  Bitboard occupied = occupancy() ^ SquareBit[from] ^ SquareBit[to];
  Color stm = color_of(squares_[from]);
  Bitboard attackers = attackers_of(to, occupied);
  int res = 1;

  while (true) {
    stm = opposite(stm);
    attackers &= occupied;
    Bitboard stm_attackers = attackers & pieces(stm);
    if (!stm_attackers) break;
    // Pinned pieces may not join while their pinner is still on the board.
    if (pinners(opposite(stm)) & occupied) {
      stm_attackers &= ~blockers(stm);
      if (!stm_attackers) break;
    }
    // res is the answer if the exchange stops here, and it settles ties: our recapture ends the
    // loop at swap 0, the opponent's only below 0. Rook takes a pawn guarded by a pawn, threshold
    // 0: swap is R - P, res turns 0, P - (R - P) is negative, and the result is false.
    res ^= 1;

    Bitboard b;
    if ((b = stm_attackers & pieces(Pawn))) {
      if ((swap = PawnValueMg - swap) < res) break;
      occupied ^= b & -b;
      // The departed pawn may have opened a diagonal, so sliders behind it join; pieces already
      // used drop out when attackers is masked with occupied.
      attackers |= bishop_attacks(to, occupied) & pieces(Bishop, Queen);
    } else if ((b = stm_attackers & pieces(Knight))) {
      if ((swap = KnightValueMg - swap) < res) break;
      occupied ^= b & -b;
    } else if ((b = stm_attackers & pieces(Bishop))) {
      if ((swap = BishopValueMg - swap) < res) break;
      occupied ^= b & -b;
      attackers |= bishop_attacks(to, occupied) & pieces(Bishop, Queen);
    } else if ((b = stm_attackers & pieces(Rook))) {
      if ((swap = RookValueMg - swap) < res) break;
      occupied ^= b & -b;
      attackers |= rook_attacks(to, occupied) & pieces(Rook, Queen);
    } else if ((b = stm_attackers & pieces(Queen))) {
      if ((swap = QueenValueMg - swap) < res) break;
      occupied ^= b & -b;
      attackers |= (bishop_attacks(to, occupied) & pieces(Bishop, Queen)) |
                   (rook_attacks(to, occupied) & pieces(Rook, Queen));
    } else {
      // A king may only capture last.
      return (attackers & ~pieces(stm)) ? res ^ 1 : res;
    }
  }
  return res;
}
