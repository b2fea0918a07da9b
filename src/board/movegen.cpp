/*
 * Writes pseudo-legal moves for the side to move into the caller's array, without checking its
 * room. generate_moves picks the color, all_moves works out the target squares for the kind, and
 * pawn_moves and piece_moves intersect attack sets with them, each returning the new end. Captures
 * and Quiets together give the same moves as NonEvasions, with promotions split between them.
 * Evasions need a side in check; Legal chooses between Evasions and NonEvasions and filters the
 * result through Board::is_legal.
 */
#include "board/movegen.h"

namespace {

inline ScoredMove* emit(ScoredMove* out, Move m) {
  out->move = m;
  return out + 1;
}

// The promotions of one pawn move. The knight goes right after the queen when
// it gives check, since it is then a capture-stage candidate.
template <GenerationKind Kind>
ScoredMove* promotions(ScoredMove* out, Square from, Square to, Square enemy_king) {
  // The same test guards both knight lines below, so the knight promotion lands in exactly one of
  // the two blocks and Captures and Quiets never both write it.
  const bool knight_checks = EmptyBoardAttacks[Knight][to] & SquareBit[enemy_king];
  constexpr bool all = Kind == Evasions || Kind == NonEvasions;
  if constexpr (all || Kind == Captures) {
    out = emit(out, make_special_move(Promotion, from, to, Queen));
    if (knight_checks) out = emit(out, make_special_move(Promotion, from, to, Knight));
  }
  if constexpr (all || Kind == Quiets) {
    out = emit(out, make_special_move(Promotion, from, to, Rook));
    out = emit(out, make_special_move(Promotion, from, to, Bishop));
    if (!knight_checks) out = emit(out, make_special_move(Promotion, from, to, Knight));
  }
  return out;
}

template <Color Us, GenerationKind Kind>
ScoredMove* pawn_moves(const Board& board, ScoredMove* out, Bitboard target) {
  constexpr Color Them = opposite(Us);
  constexpr SquareStep Up = Us == White ? North : South;
  constexpr SquareStep Right = Us == White ? NorthEast : SouthWest;
  constexpr SquareStep Left = Us == White ? NorthWest : SouthEast;
  constexpr Bitboard Rank3 = Us == White ? rank_bits(2) : rank_bits(5);
  constexpr Bitboard Rank7 = Us == White ? rank_bits(6) : rank_bits(1);

  const Square enemy_king = board.king_square(Them);
  const Bitboard empty = ~board.occupancy();
  // In evasions target is the checker plus the squares between it and the king, so the only enemy
  // piece left to capture is the checker.
  const Bitboard enemies = Kind == Evasions ? board.pieces(Them) & target : board.pieces(Them);
  const Bitboard pawns_on_7 = board.pieces(Us, Pawn) & Rank7;
  const Bitboard others = board.pieces(Us, Pawn) & ~Rank7;

  if constexpr (Kind != Captures) {
    Bitboard single = shift<Up>(others) & empty;
    // The double step comes from the single step before target is applied. Masked first, a pawn on
    // e2 could not block on e4 when e3 lies off the checking line.
    Bitboard twice = shift<Up>(single & Rank3) & empty;
    if constexpr (Kind == Evasions) {
      single &= target;
      twice &= target;
    }
    if constexpr (Kind == QuietChecks) {
      // The squares an enemy pawn would attack from its king's square are those our pawns check
      // from: d7 and f7 for a black king on e8.
      single &= PawnAttackTable[Them][enemy_king];
      twice &= PawnAttackTable[Them][enemy_king];
      // Pawns that uncover a line to the king when they step off it.
      const Bitboard uncovering = others & board.blockers(Them);
      if (uncovering) {
        // A push on the king's own file keeps that line shut, so the file is left out; a pawn
        // blocking a rank or diagonal leaves it with any push.
        const Bitboard dc_single = shift<Up>(uncovering) & empty & ~file_bits(file_of(enemy_king));
        const Bitboard dc_twice = shift<Up>(dc_single & Rank3) & empty;
        single |= dc_single;
        twice |= dc_twice;
      }
    }
    while (single) {
      Square to = pop_lowest(single);
      out = emit(out, make_move(to - Up, to));
    }
    while (twice) {
      Square to = pop_lowest(twice);
      out = emit(out, make_move(to - Up - Up, to));
    }
  }

  if constexpr (Kind != QuietChecks) {
    if (pawns_on_7) {
      // Capturing promotions follow the same split as pushes: Captures writes the queen, Quiets
      // the rook and bishop, even though a piece is taken.
      Bitboard right = shift<Right>(pawns_on_7) & enemies;
      Bitboard left = shift<Left>(pawns_on_7) & enemies;
      Bitboard push = shift<Up>(pawns_on_7) & empty;
      if constexpr (Kind == Evasions) push &= target;
      while (right) {
        Square to = pop_lowest(right);
        out = promotions<Kind>(out, to - Right, to, enemy_king);
      }
      while (left) {
        Square to = pop_lowest(left);
        out = promotions<Kind>(out, to - Left, to, enemy_king);
      }
      while (push) {
        Square to = pop_lowest(push);
        out = promotions<Kind>(out, to - Up, to, enemy_king);
      }
    }
  }

  if constexpr (Kind == Captures || Kind == Evasions || Kind == NonEvasions) {
    Bitboard right = shift<Right>(others) & enemies;
    Bitboard left = shift<Left>(others) & enemies;
    while (right) {
      Square to = pop_lowest(right);
      out = emit(out, make_move(to - Right, to));
    }
    while (left) {
      Square to = pop_lowest(left);
      out = emit(out, make_move(to - Left, to));
    }

    const Square ep = board.en_passant_square();
    if (ep != NoSquare) {
      // In check, taking en passant helps only when the checker is the pawn that
      // just moved; a check uncovered by its double step cannot be answered so.
      if (Kind == Evasions && !(target & SquareBit[ep - Up])) return out;
      // The pawns able to capture on ep stand where an enemy pawn on ep would attack: d5 and f5
      // for White when ep is e6.
      Bitboard takers = others & PawnAttackTable[Them][ep];
      while (takers) out = emit(out, make_special_move(EnPassant, pop_lowest(takers), ep));
    }
  }
  return out;
}

template <Color Us, PieceKind Kind, GenerationKind Gen>
ScoredMove* piece_moves(const Board& board, ScoredMove* out, Bitboard target) {
  Bitboard pieces = board.pieces(Us, Kind);
  // all_moves has already written every quiet move of these blockers, so keeping them here would
  // give duplicates.
  if constexpr (Gen == QuietChecks) pieces &= ~board.blockers(opposite(Us));
  while (pieces) {
    const Square from = pop_lowest(pieces);
    Bitboard b = attacks_from<Kind>(from, board.occupancy()) & target;
    if constexpr (Gen == QuietChecks) b &= board.check_squares(Kind);
    while (b) out = emit(out, make_move(from, pop_lowest(b)));
  }
  return out;
}

template <Color Us, GenerationKind Kind>
ScoredMove* all_moves(const Board& board, ScoredMove* out) {
  constexpr Color Them = opposite(Us);
  const Square king = board.king_square(Us);
  const Bitboard occupied = board.occupancy();

  if constexpr (Kind == Evasions) {
    const Bitboard checkers = board.checkers();
    Bitboard slider_rays = 0;
    for (Bitboard b = checkers & ~board.pieces(Pawn, Knight); b;) {
      Square checker = pop_lowest(b);
      // The whole line through king and checker is barred except the checker's own square. With
      // the king on e4 and a rook on e8, e3 is out as well as e5, because is_legal leaves the king
      // on the board and would not see e3 attacked. Taking an adjacent checker stays possible, and
      // is_legal decides whether it is defended.
      slider_rays |= LineThrough[king][checker] ^ SquareBit[checker];
    }
    Bitboard escapes = EmptyBoardAttacks[King][king] & ~board.pieces(Us) & ~slider_rays;
    while (escapes) out = emit(out, make_move(king, pop_lowest(escapes)));
    // Against two checkers only the king's moves help. Past this point checkers holds a single
    // bit, so lowest_square names the one checker.
    if (more_than_one(checkers)) return out;

    const Bitboard target = between_squares(lowest_square(checkers), king) | checkers;
    out = pawn_moves<Us, Evasions>(board, out, target);
    out = piece_moves<Us, Knight, Evasions>(board, out, target);
    out = piece_moves<Us, Bishop, Evasions>(board, out, target);
    out = piece_moves<Us, Rook, Evasions>(board, out, target);
    return piece_moves<Us, Queen, Evasions>(board, out, target);
  }

  if constexpr (Kind == QuietChecks) {
    const Square enemy_king = board.king_square(Them);
    const Bitboard empty = ~occupied;
    for (Bitboard b = board.blockers(Them) & board.pieces(Us) & ~board.pieces(Pawn); b;) {
      const Square from = pop_lowest(b);
      const PieceKind kind = kind_of(board.piece_at(from));
      Bitboard targets = attacks_from(kind, from, occupied) & empty;
      // A knight always leaves the line it blocks, and a slider able to move along it would
      // already be attacking the king, so their quiet moves all uncover check. Our king alone
      // could step along the line, so squares in line with the enemy king are removed.
      if (kind == King) targets &= ~EmptyBoardAttacks[Queen][enemy_king];
      while (targets) out = emit(out, make_move(from, pop_lowest(targets)));
    }
    out = pawn_moves<Us, QuietChecks>(board, out, empty);
    out = piece_moves<Us, Knight, QuietChecks>(board, out, empty);
    out = piece_moves<Us, Bishop, QuietChecks>(board, out, empty);
    out = piece_moves<Us, Rook, QuietChecks>(board, out, empty);
    return piece_moves<Us, Queen, QuietChecks>(board, out, empty);
  }

  if constexpr (Kind == Captures || Kind == Quiets || Kind == NonEvasions) {
    const Bitboard target = Kind == Captures ? board.pieces(Them)
                            : Kind == Quiets ? ~occupied
                                             : ~board.pieces(Us);
    out = pawn_moves<Us, Kind>(board, out, target);
    out = piece_moves<Us, Knight, Kind>(board, out, target);
    out = piece_moves<Us, Bishop, Kind>(board, out, target);
    out = piece_moves<Us, Rook, Kind>(board, out, target);
    out = piece_moves<Us, Queen, Kind>(board, out, target);
    Bitboard steps = EmptyBoardAttacks[King][king] & target;
    while (steps) out = emit(out, make_move(king, pop_lowest(steps)));

    if constexpr (Kind != Captures) {
      // The target is the rook's square, which also tells the two sides apart. Whether the king's
      // path is attacked is left to is_legal.
      for (CastleRights side : {KingSideRights, QueenSideRights}) {
        const CastleRights right = side & (Us == White ? WhiteRights : BlackRights);
        if (board.can_castle(right) && !board.castling_path_blocked(right))
          out = emit(out, make_special_move(Castling, king, board.castling_rook_square(right)));
      }
    }
    return out;
  }
  return out;
}

}  // namespace

template <GenerationKind Kind>
ScoredMove* generate_moves(const Board& board, ScoredMove* out) {
  if constexpr (Kind == Legal) {
    const Color us = board.side_to_move();
    const Square king = board.king_square(us);
    // Only moves of pinned pieces, of the king and en passant can be
    // pseudo-legal but illegal. The pawns that could take en passant join the
    // suspects: their other moves pass the test as an unpinned pawn's would.
    Bitboard suspects = (board.blockers(us) & board.pieces(us)) | SquareBit[king];
    if (board.en_passant_square() != NoSquare)
      suspects |= board.pieces(us, Pawn) & PawnAttackTable[opposite(us)][board.en_passant_square()];
    ScoredMove* end;
    if (board.in_check()) {
      end = generate_moves<Evasions>(board, out);
    } else {
      end = generate_moves<NonEvasions>(board, out);
      // The king's moves and castling come last; when they are the only
      // suspects, the walk below would pass over everything before them.
      if (suspects == SquareBit[king]) {
        // This relies on all_moves writing the king's moves last for NonEvasions. Evasions write
        // them first, so the shortcut must stay in this branch.
        ScoredMove* tail = end;
        while (tail != out && move_from(tail[-1].move) == king) --tail;
        out = tail;
      }
    }
    // A failing move is replaced by the last one, so order changes.
    while (out != end) {
      const Move m = out->move;
      // Moves of other pieces skip is_legal. After a replacement out stays put, so the move
      // brought in from the end is tested next.
      if ((suspects >> move_from(m) & 1) && !board.is_legal(m))
        *out = *--end;
      else
        ++out;
    }
    return end;
  } else {
    return board.side_to_move() == White ? all_moves<White, Kind>(board, out)
                                         : all_moves<Black, Kind>(board, out);
  }
}

// The template bodies are visible only in this source, so callers elsewhere need these explicit
// instances to link.
template ScoredMove* generate_moves<Captures>(const Board&, ScoredMove*);
template ScoredMove* generate_moves<Quiets>(const Board&, ScoredMove*);
template ScoredMove* generate_moves<QuietChecks>(const Board&, ScoredMove*);
template ScoredMove* generate_moves<Evasions>(const Board&, ScoredMove*);
template ScoredMove* generate_moves<NonEvasions>(const Board&, ScoredMove*);
template ScoredMove* generate_moves<Legal>(const Board&, ScoredMove*);
