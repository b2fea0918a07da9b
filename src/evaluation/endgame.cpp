/*
 * Judges special endgames by fixed rules instead of general evaluation terms. Value rules score
 * from the strong side's view and pass the result through for_side_to_move, while scaling rules
 * return a factor for the score or ScaleNoDecision when their pattern is absent.
 * EndgameRegistry::init() builds a rule for both colours of each named ending and files it under
 * the material key of a board set up from that name. Lookups before init() find nothing, and
 * afterwards they return a rule that already knows its strong side. Rules for variable material
 * sit in GenericEndgames, outside the two maps.
 */
#include "evaluation/endgame.h"

#include <algorithm>
#include <cstdlib>

#include "board/movegen.h"
#include "evaluation/kpk_bitbase.h"

namespace {

int file_distance(Square a, Square b) { return std::abs(file_of(a) - file_of(b)); }
int rank_distance(Square a, Square b) { return std::abs(rank_of(a) - rank_of(b)); }
bool opposite_colors(Square a, Square b) {
  // File plus rank is even on dark squares and odd on light ones, so an odd total means the
  // colours differ: a1 gives 0 and h1 gives 7.
  return ((file_of(a) + rank_of(a) + file_of(b) + rank_of(b)) & 1) != 0;
}

// Largest in the corners: drives the lone king to the edge.
int edge_drive(Square s) {
  // Both distances run from 0 at the edge to 3 in the centre. A corner scores 90, a4 scores 90 -
  // 31 = 59 and d4 scores 90 - 31 - 31 = 28, each division rounding down.
  const int fd = std::min(file_of(s), 7 - file_of(s)), rd = std::min(rank_of(s), 7 - rank_of(s));
  return 90 - (7 * fd * fd) / 2 - (7 * rd * rd) / 2;
}
// 7 on a1 and h8, 0 on the a8-h1 diagonal.
int corner_drive(Square s) { return std::abs(7 - rank_of(s) - file_of(s)); }
// Rewards kings standing close together: a distance of 1 gives 120 and a distance of 7 gives 0.
int king_closeness(Square a, Square b) { return 140 - 20 * distance(a, b); }

// Seen from the strong side moving up, with its pawn on files a to d.
Square normalise(const Board& b, Color strong, Square s) {
  // The mirroring depends on the strong side's lowest pawn in b, not on s, so squares of one
  // position stay consistent as long as they all go through here. It needs a strong pawn to exist.
  // With Black strong and a pawn on e7, the pawn goes to d7 by the file flip and to d2 by the rank
  // flip.
  if (file_of(lowest_square(b.pieces(strong, Pawn))) >= 4) s ^= 7;
  return strong == White ? s : s ^ 56;
}

// Picks the lowest square when there are several such pieces, and needs at least one.
Square only_square(const Board& b, Color c, PieceKind k) { return lowest_square(b.pieces(c, k)); }

template <typename Rule>
Value for_side_to_move(const Rule& rule, const Board& b, Value r) {
  // Rules compute r as good for the strong side, so it is negated when the weak side is to move.
  return rule.strong_side == b.side_to_move() ? r : -r;
}

}  // namespace

// --- Value rules -----------------------------------------------------------------

template <>
Value Endgame<KNNK>::operator()(const Board&) const {
  // Two knights cannot force mate against a bare king.
  return ValueDraw;
}

template <>
Value Endgame<KNNKP>::operator()(const Board& b) const {
  // The weak pawn gives its side spare moves, which removes the stalemate that spoils KNNK. The
  // further it has run, the less time the knights have: it costs 10 on its starting rank and 60
  // one step from promotion.
  const Value r = PawnValueEg + 2 * edge_drive(b.king_square(weak_side)) -
                  10 * relative_rank_of(weak_side, only_square(b, weak_side, Pawn));
  return for_side_to_move(*this, b, r);
}

template <>
Value Endgame<LoneKingMate>::operator()(const Board& b) const {
  // Without this test a stalemated king would get the large material score below. Moves are
  // generated only when the weak side is to move.
  if (b.side_to_move() == weak_side && !LegalMoveList(b).size()) return ValueDraw;
  const Square sk = b.king_square(strong_side), wk = b.king_square(weak_side);
  Value r = b.non_pawn_material(strong_side) +
            PawnValueEg * b.piece_count(make_piece(strong_side, Pawn)) + edge_drive(wk) +
            king_closeness(sk, wk);
  // The known-win bonus needs mating material: a queen or rook, bishop and knight, or bishops on
  // both colours. Two bishops on the same colour do not qualify, nor do knights or pawns alone.
  // The cap keeps the sum from rising above ValueTbWinInMaxPly.
  const Bitboard bishops = b.pieces(strong_side, Bishop);
  if (b.pieces(strong_side, Queen, Rook) || (bishops && b.pieces(strong_side, Knight)) ||
      ((bishops & DarkSquares) && (bishops & ~DarkSquares)))
    r = std::min(r + ValueKnownWin, ValueTbWinInMaxPly);
  return for_side_to_move(*this, b, r);
}

template <>
Value Endgame<KBNK>::operator()(const Board& b) const {
  const Square sk = b.king_square(strong_side);
  Square wk = b.king_square(weak_side);
  const Square bishop = only_square(b, strong_side, Bishop);
  // Must be taken before wk is mirrored below, because flipping one king alone would falsify the
  // distance between them.
  const int closeness = king_closeness(sk, wk);
  // Mate happens in a corner of the bishop's colour.
  if ((file_of(bishop) + rank_of(bishop)) & 1) wk ^= 7;
  // corner_drive peaks on the dark corners a1 and h8, which is why wk is mirrored for a
  // light-squared bishop: a king on a8 is then read as h8 and earns 7 * 420 = 2940. That weight
  // far exceeds the closeness term, so driving the king to the right corner comes first.
  return for_side_to_move(*this, b, ValueKnownWin + 3520 + closeness + 420 * corner_drive(wk));
}

template <>
Value Endgame<KPK>::operator()(const Board& b) const {
  const Square sk = normalise(b, strong_side, b.king_square(strong_side));
  const Square wk = normalise(b, strong_side, b.king_square(weak_side));
  const Square p = normalise(b, strong_side, only_square(b, strong_side, Pawn));
  // After normalising, the strong side plays as White, so the side to move has to be translated in
  // the same way before the probe.
  const Color us = strong_side == b.side_to_move() ? White : Black;
  if (!KpkBitbase::probe(sk, p, wk, us)) return ValueDraw;
  // The pawn's rank makes a further advanced pawn score slightly higher among won positions, which
  // rewards progress.
  return for_side_to_move(*this, b, ValueKnownWin + PawnValueEg + rank_of(p));
}

template <>
Value Endgame<KRKP>::operator()(const Board& b) const {
  // All squares are turned so that the strong side plays up the board. The weak pawn therefore
  // runs down towards rank 0, and the square in front of it lies to the South.
  const Square sk = relative_square(strong_side, b.king_square(strong_side));
  const Square wk = relative_square(strong_side, b.king_square(weak_side));
  const Square rook = relative_square(strong_side, only_square(b, strong_side, Rook));
  const Square pawn = relative_square(strong_side, only_square(b, weak_side, Pawn));
  const Square queening = make_square(file_of(pawn), 0);
  const Square front = pawn + South;
  const int strong_to_move = b.side_to_move() == strong_side, weak_to_move = !strong_to_move;
  Value r;
  // The cases run from clear win to likely draw, and the first match decides. The rook wins if its
  // king stands in front of the pawn, or if the weak king is at least 3 from both pawn and rook (4
  // from the pawn when it is to move). A low pawn escorted by its king, with the strong king far
  // off, gives at most 80 - 24 = 56. Otherwise the race for the square in front decides: distances
  // 5 and 1 with the pawn 2 from queening give 200 - 8 * 2 = 184.
  if (file_of(pawn) == file_of(sk) && pawn > sk)
    r = RookValueEg - distance(sk, pawn);
  else if (distance(wk, pawn) >= 3 + weak_to_move && distance(wk, rook) >= 3)
    r = RookValueEg - distance(sk, pawn);
  else if (rank_of(wk) <= 2 && distance(wk, pawn) == 1 && rank_of(sk) >= 3 &&
           distance(sk, pawn) > 2 + strong_to_move)
    r = 80 - 8 * distance(sk, pawn);
  else
    r = 200 - 8 * (distance(sk, front) - distance(wk, front) - distance(pawn, queening));
  return for_side_to_move(*this, b, r);
}

template <>
Value Endgame<KRKB>::operator()(const Board& b) const {
  // Usually a draw, so there is no material term, just the 28 to 90 points for pushing the king to
  // the edge.
  return for_side_to_move(*this, b, edge_drive(b.king_square(weak_side)));
}

template <>
Value Endgame<KRKN>::operator()(const Board& b) const {
  const Square wk = b.king_square(weak_side);
  // A knight cut off from its king is easier to win. Next to the king it adds 20 - 20 = 0, and at
  // distance 3 it adds 40.
  return for_side_to_move(
      *this, b, edge_drive(wk) + 20 * distance(wk, only_square(b, weak_side, Knight)) - 20);
}

template <>
Value Endgame<KQKP>::operator()(const Board& b) const {
  const Square sk = b.king_square(strong_side), wk = b.king_square(weak_side);
  const Square pawn = only_square(b, weak_side, Pawn);
  Value r = king_closeness(sk, wk);
  // A rook or bishop pawn on the seventh next to its king may draw.
  const int f = file_of(pawn);
  // On these files the defender has stalemate defences, so the position keeps just the king
  // closeness score. In the remaining cases the queen's advantage over the pawn is added.
  const bool drawing_file = f == 0 || f == 2 || f == 5 || f == 7;
  if (relative_rank_of(weak_side, pawn) != 6 || distance(wk, pawn) != 1 || !drawing_file)
    r += QueenValueEg - PawnValueEg;
  return for_side_to_move(*this, b, r);
}

template <>
Value Endgame<KQKR>::operator()(const Board& b) const {
  const Square sk = b.king_square(strong_side), wk = b.king_square(weak_side);
  // The win needs the weak king at the edge with the strong king near it, so both terms guide the
  // search there.
  return for_side_to_move(*this, b,
                          QueenValueEg - RookValueEg + edge_drive(wk) + king_closeness(sk, wk));
}

// --- Scaling rules ---------------------------------------------------------------

template <>
ScaleFactor Endgame<BishopPawnsScale>::operator()(const Board& b) const {
  // The strong side must have a pawn here: an empty set would pass the rook-file test and leave
  // lowest_square with nothing to find.
  const Bitboard strong_pawns = b.pieces(strong_side, Pawn);
  const Bitboard all_pawns = b.pieces(Pawn);
  const Square bishop = only_square(b, strong_side, Bishop);
  const Square wk = b.king_square(weak_side), sk = b.king_square(strong_side);

  // Rook pawns with a bishop that does not control the queening square.
  if (!(strong_pawns & ~FileABits) || !(strong_pawns & ~FileHBits)) {
    const Square queening =
        relative_square(strong_side, make_square(file_of(lowest_square(strong_pawns)), 7));
    // The king cannot be driven from a corner the bishop does not attack. For White's a-pawns that
    // corner is a8, a light square, so a bishop on c1 is the wrong one.
    if (opposite_colors(queening, bishop) && distance(queening, wk) <= 1) return ScaleDraw;
  }

  // Pawns on the b or g file, the weak side's blocked on its second rank.
  if ((!(all_pawns & ~file_bits(1)) || !(all_pawns & ~file_bits(6))) &&
      !b.non_pawn_material(weak_side) && b.pieces(weak_side, Pawn)) {
    const Bitboard weak_pawns = b.pieces(weak_side, Pawn);
    // Takes the weak pawn nearest its own home rank, which is the one that can still stand on its
    // second rank.
    const Square weak_pawn =
        strong_side == White ? highest_square(weak_pawns) : lowest_square(weak_pawns);
    // For example, a black pawn on b7 held by a white pawn on b6. The draw also needs a bishop
    // that cannot attack the b7 pawn, or a single strong pawn, since a second one could help to
    // break the block.
    if (relative_rank_of(strong_side, weak_pawn) == 6 &&
        (strong_pawns & SquareBit[weak_pawn + pawn_push(weak_side)]) &&
        (opposite_colors(bishop, weak_pawn) || !more_than_one(strong_pawns))) {
      const int strong_dist = distance(weak_pawn, sk), weak_dist = distance(weak_pawn, wk);
      // The defending king must be on its last two ranks, within 2 of its pawn and no further from
      // it than the strong king, so that it can hold the pawn.
      if (relative_rank_of(strong_side, wk) >= 6 && weak_dist <= 2 && weak_dist <= strong_dist)
        return ScaleDraw;
    }
  }
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<QueenVsRookPawnsScale>::operator()(const Board& b) const {
  const Square wk = b.king_square(weak_side), rook = only_square(b, weak_side, Rook);
  // A fortress: the rook on its third rank shuts out the strong king and is guarded by a pawn next
  // to its own king. The attack table is read backwards, as the squares a strong pawn on the
  // rook's square would hit are those from which a weak pawn defends it. Black's king on g8, pawn
  // on g7 and rook on f6 fit.
  if (relative_rank_of(weak_side, wk) <= 1 &&
      relative_rank_of(weak_side, b.king_square(strong_side)) >= 3 &&
      relative_rank_of(weak_side, rook) == 2 &&
      (b.pieces(weak_side, Pawn) & EmptyBoardAttacks[King][wk] &
       PawnAttackTable[strong_side][rook]))
    return ScaleDraw;
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<KRPKR>::operator()(const Board& b) const {
  // From here on the strong side plays up the board with its pawn on files a to d, so each pattern
  // below is written once.
  const Square sk = normalise(b, strong_side, b.king_square(strong_side));
  const Square wk = normalise(b, strong_side, b.king_square(weak_side));
  const Square sr = normalise(b, strong_side, only_square(b, strong_side, Rook));
  const Square wr = normalise(b, strong_side, only_square(b, weak_side, Rook));
  const Square sp = normalise(b, strong_side, only_square(b, strong_side, Pawn));
  const int f = file_of(sp), rk = rank_of(sp);
  const Square queening = make_square(f, 7);
  // Worth one tempo in the distance comparisons: 1 when the strong side is to move, otherwise 0.
  const int t = b.side_to_move() == strong_side;

  // The defending king in front of the pawn with the rook on its third rank
  // (the Philidor position).
  if (rk <= 4 && distance(wk, queening) <= 1 && sk <= SqH5 &&
      (rank_of(wr) == 5 || (rk <= 2 && rank_of(sr) != 5)))
    return ScaleDraw;
  // The pawn on the sixth: the defending rook checks from behind.
  if (rk == 5 && distance(wk, queening) <= 1 && rank_of(sk) + t <= 5 &&
      (rank_of(wr) == 0 || (!t && file_distance(wr, sp) >= 3)))
    return ScaleDraw;
  // With its king on the queening square and its rook ready to check from the first rank, the weak
  // side holds if it is to move or the strong king is not beside the pawn.
  if (rk >= 5 && wk == queening && rank_of(wr) == 0 && (!t || distance(sk, sp) >= 2))
    return ScaleDraw;
  // a7 pawn, rook in front of it, defending king on g7 or h7.
  if (sp == SqA7 && sr == SqA8 && (wk == SqH7 || wk == SqG7) && file_of(wr) == 0 &&
      (rank_of(wr) <= 2 || file_of(sk) >= 3 || rank_of(sk) <= 4))
    return ScaleDraw;
  // The defending king blocks the pawn and the strong king is far away.
  if (rk <= 4 && wk == sp + North && distance(sk, sp) - t >= 2 && distance(sk, wr) - t >= 2)
    return ScaleDraw;
  // The pawn on the seventh with the rook behind it: a likely win.
  if (rk == 6 && f != 0 && file_of(sr) == f && sr != queening &&
      distance(sk, queening) < distance(wk, queening) - 2 + t &&
      distance(sk, queening) < distance(wk, sr) + t)
    return 128 - 2 * distance(sk, queening);
  // The pawn is backed by its rook from behind and its king wins the race to the squares ahead.
  // White's king on e6, pawn on d5 and rook on d1 against a king on h3 give 128 - 8 * 3 - 2 * 2 =
  // 100, if Black's rook stands clear of the earlier patterns.
  if (f != 0 && file_of(sr) == f && sr < sp &&
      distance(sk, queening) < distance(wk, queening) - 2 + t &&
      distance(sk, sp + North) < distance(wk, sp + North) - 2 + t &&
      (distance(wk, sr) + t >= 3 || (distance(sk, queening) < distance(wk, sr) + t &&
                                     distance(sk, sp + North) < distance(wk, sp) + t)))
    return 128 - 8 * distance(sp, queening) - 2 * distance(sk, queening);
  // The pawn not far advanced with the defending king in front.
  if (rk <= 3 && wk > sp) {
    if (file_of(wk) == file_of(sp)) return 10;
    // The further the strong king is away, the lower the factor: 18 at distance 3 and 10 at
    // distance 7, the same as for a king directly in front.
    if (file_distance(wk, sp) == 1 && distance(sk, wk) > 2) return 24 - 2 * distance(sk, wk);
  }
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<KRPKB>::operator()(const Board& b) const {
  // The patterns below concern rook pawns, where the defender can shelter in the corner.
  if (!(b.pieces(Pawn) & (FileABits | FileHBits))) return ScaleNoDecision;
  const Square wk = b.king_square(weak_side), sk = b.king_square(strong_side);
  const Square bishop = only_square(b, weak_side, Bishop), pawn = only_square(b, strong_side, Pawn);
  const int rr = relative_rank_of(strong_side, pawn);
  const SquareStep push = pawn_push(strong_side);
  // On the fifth rank, three pushes reach the queening square. A king within 2 of it lowers the
  // factor to 24, unless it stands on that square with the strong king two squares in front of it,
  // as on a8 against a6.
  if (rr == 4 && !opposite_colors(bishop, pawn)) {
    const int d = distance(pawn + 3 * push, wk);
    return d <= 2 && !(d == 0 && wk == sk + 2 * push) ? 24 : 48;
  }
  // On the sixth rank, the king guards the corner while the bishop watches the square in front of
  // the pawn from at least two files away, as from d4 against a pawn on a6. The bishop's line is
  // taken on an empty board, so pieces in between are ignored.
  if (rr == 5 && distance(pawn + 2 * push, wk) <= 1 &&
      (EmptyBoardAttacks[Bishop][bishop] & SquareBit[pawn + push]) &&
      file_distance(bishop, pawn) >= 2)
    return 8;
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<KRPPKRP>::operator()(const Board& b) const {
  const Bitboard pawns = b.pieces(strong_side, Pawn);
  const Square p1 = lowest_square(pawns), p2 = highest_square(pawns);
  const Square wk = b.king_square(weak_side);
  const Bitboard enemy = b.pieces(weak_side, Pawn);
  // An enemy pawn within a pawn's span keeps it from being passed. If either strong pawn is
  // passed, the rule gives no verdict.
  if (!(enemy & passed_span(strong_side, p1)) || !(enemy & passed_span(strong_side, p2)))
    return ScaleNoDecision;
  // The king must be ahead of the more advanced pawn and within one file of both. The factor grows
  // with that pawn's rank: on the fourth rank m is 3, giving 21.
  const int m = std::max(relative_rank_of(strong_side, p1), relative_rank_of(strong_side, p2));
  if (file_distance(wk, p1) <= 1 && file_distance(wk, p2) <= 1 &&
      relative_rank_of(strong_side, wk) > m)
    return 7 * m;
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<PawnsVsKingScale>::operator()(const Board& b) const {
  const Bitboard pawns = b.pieces(strong_side, Pawn);
  const Square wk = b.king_square(weak_side);
  // Draws when all pawns are rook pawns and the weak king stands in front of them on the same or
  // the neighbouring file, for example pawns on a5 and a6 against a king on b8.
  if (!(pawns & ~(FileABits | FileHBits)) && !(pawns & ~passed_span(weak_side, wk)))
    return ScaleDraw;
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<KBPKB>::operator()(const Board& b) const {
  const Square pawn = only_square(b, strong_side, Pawn);
  const Square sb = only_square(b, strong_side, Bishop), wb = only_square(b, weak_side, Bishop);
  const Square wk = b.king_square(weak_side);
  // The king blocks the pawn's path. It cannot be checked away from a square of the other colour
  // than the strong bishop's, and up to the sixth rank it is treated as holding in any case.
  if ((forward_file(strong_side, pawn) & SquareBit[wk]) &&
      (opposite_colors(wk, sb) || relative_rank_of(strong_side, wk) <= 5))
    return ScaleDraw;
  // With bishops on opposite colours the strong one cannot contest the squares its rival guards in
  // front of the single pawn.
  if (opposite_colors(sb, wb)) return ScaleDraw;
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<KBPPKB>::operator()(const Board& b) const {
  const Square sb = only_square(b, strong_side, Bishop), wb = only_square(b, weak_side, Bishop);
  // With bishops on the same colour the strong one can challenge the blockade, so the patterns
  // below would not hold.
  if (!opposite_colors(sb, wb)) return ScaleNoDecision;
  const Square wk = b.king_square(weak_side);
  const Bitboard pawns = b.pieces(strong_side, Pawn);
  const Square p1 = lowest_square(pawns), p2 = highest_square(pawns);
  Square block1, block2;
  // block1 lies in front of the leading pawn, and block2 is on the other pawn's file level with
  // the leader. White pawns on d4 and e5 give e6 and d5. If the pawns are level, block2 is the
  // other pawn's own square, so just an attack on it can count.
  if (relative_rank_of(strong_side, p1) > relative_rank_of(strong_side, p2)) {
    block1 = p1 + pawn_push(strong_side);
    block2 = make_square(file_of(p2), rank_of(p1));
  } else {
    block1 = p2 + pawn_push(strong_side);
    block2 = make_square(file_of(p1), rank_of(p2));
  }
  switch (file_distance(p1, p2)) {
    case 0:
      // The defending king firmly holds a square in front of the pawns.
      if (file_of(wk) == file_of(block1) &&
          relative_rank_of(strong_side, wk) >= relative_rank_of(strong_side, block1) &&
          opposite_colors(wk, sb))
        return ScaleDraw;
      return ScaleNoDecision;
    // Against pawns on neighbouring files the king holds one blocking square, on a colour the
    // strong bishop cannot attack, and the bishop occupies or attacks the other. When the king
    // holds block1, a gap of two or more ranks between the pawns also suffices.
    case 1:
      if (wk == block1 && opposite_colors(wk, sb) &&
          (wb == block2 || (bishop_attacks(block2, b.occupancy()) & b.pieces(weak_side, Bishop)) ||
           rank_distance(p1, p2) >= 2))
        return ScaleDraw;
      if (wk == block2 && opposite_colors(wk, sb) &&
          (wb == block1 || (bishop_attacks(block1, b.occupancy()) & b.pieces(weak_side, Bishop))))
        return ScaleDraw;
      return ScaleNoDecision;
    // Pawns two or more files apart cannot both be blocked by one king, so no draw is claimed.
    default:
      return ScaleNoDecision;
  }
}

template <>
ScaleFactor Endgame<KBPKN>::operator()(const Board& b) const {
  const Square pawn = only_square(b, strong_side, Pawn),
               bishop = only_square(b, strong_side, Bishop);
  const Square wk = b.king_square(weak_side);
  // The same blockade as in KBPKB: the king is ahead of the pawn on its file, and either the
  // bishop cannot check it there or it is no higher than the sixth rank. The knight's square plays
  // no part.
  if (file_of(wk) == file_of(pawn) &&
      relative_rank_of(strong_side, pawn) < relative_rank_of(strong_side, wk) &&
      (opposite_colors(wk, bishop) || relative_rank_of(strong_side, wk) <= 5))
    return ScaleDraw;
  return ScaleNoDecision;
}

template <>
ScaleFactor Endgame<PawnVsPawnScale>::operator()(const Board& b) const {
  const Square sk = normalise(b, strong_side, b.king_square(strong_side));
  const Square wk = normalise(b, strong_side, b.king_square(weak_side));
  const Square p = normalise(b, strong_side, only_square(b, strong_side, Pawn));
  // An advanced pawn off the rook file is too dangerous to call.
  if (rank_of(p) >= 4 && file_of(p) != 0) return ScaleNoDecision;
  // Without the weak side's pawn a draw is probably still a draw.
  const Color us = strong_side == b.side_to_move() ? White : Black;
  // A bitbase win gives no decision instead of a winning factor, because the weak pawn left out of
  // the probe may change the result.
  return KpkBitbase::probe(sk, p, wk, us) ? ScaleNoDecision : ScaleDraw;
}

// --- Registry --------------------------------------------------------------------

namespace GenericEndgames {
// Constant rule objects, one pair for each kind, with the White instance first. Their piece counts
// vary, so no single material key could stand for them.
const Endgame<LoneKingMate> lone_king_mate[2] = {Endgame<LoneKingMate>(White),
                                                 Endgame<LoneKingMate>(Black)};
const Endgame<BishopPawnsScale> bishop_pawns[2] = {Endgame<BishopPawnsScale>(White),
                                                   Endgame<BishopPawnsScale>(Black)};
const Endgame<QueenVsRookPawnsScale> queen_vs_rook_pawns[2] = {
    Endgame<QueenVsRookPawnsScale>(White), Endgame<QueenVsRookPawnsScale>(Black)};
const Endgame<PawnsVsKingScale> pawns_vs_king[2] = {Endgame<PawnsVsKingScale>(White),
                                                    Endgame<PawnsVsKingScale>(Black)};
const Endgame<PawnVsPawnScale> pawn_vs_pawn[2] = {Endgame<PawnVsPawnScale>(White),
                                                  Endgame<PawnVsPawnScale>(Black)};
}  // namespace GenericEndgames

namespace {

// The maps own the rules, so pointers handed out by the lookups stay valid until init() clears
// them.
std::unordered_map<HashKey, std::unique_ptr<EndgameBase<Value>>> value_rules;
std::unordered_map<HashKey, std::unique_ptr<EndgameBase<ScaleFactor>>> scale_rules;

template <EndgameCode Code>
void add_rule(const std::string& name) {
  for (Color c : {White, Black}) {
    auto rule = std::make_unique<Endgame<Code>>(c);
    // The code's place in the enumeration picks the map: codes below BishopPawnsScale are value
    // rules, the others scaling rules. The choice is made at compile time because a rule converts
    // to just one of the two base types. A new code must go on the right side of that boundary.
    if constexpr (Code < BishopPawnsScale)
      value_rules[material_key_of_name(name, c)] = std::move(rule);
    else
      scale_rules[material_key_of_name(name, c)] = std::move(rule);
  }
}

}  // namespace

// Splits the name at its second K, strong side first, and puts each side on one rank. KBPKN with
// White strong gives 8/kn6/8/8/8/8/KBP5/8. The name must contain two kings and at most 7 pieces a
// side, since 8 would write a 0 for the empty squares.
std::string fen_of_material_name(const std::string& name, Color strong) {
  const std::size_t second_king = name.find('K', 1);
  std::string weak = name.substr(second_king), strong_text = name.substr(0, second_king);
  // Lower case marks Black in a FEN, so the side that is not White is the one converted.
  std::string& lowered = strong == White ? weak : strong_text;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return static_cast<char>(std::tolower(c)); });
  return "8/" + weak + std::to_string(8 - weak.size()) + "/8/8/8/8/" + strong_text +
         std::to_string(8 - strong_text.size()) + "/8 w - - 0 10";
}

HashKey material_key_of_name(const std::string& name, Color strong) {
  // The key is read from a real board, so it matches the one a game position with this material
  // has. The states are declared first so that they outlive the board that uses them.
  BoardStateList states;
  Board board;
  board.set_from_fen(fen_of_material_name(name, strong), false, states.root(), states.before_root(),
                     nullptr);
  return board.material_key();
}

void EndgameRegistry::init() {
  // Clearing first lets a repeated call start afresh, but it destroys the old rules and any
  // pointers to them. Each name must spell the material its rule expects with the strong side
  // first, since the rules read their pieces without checking.
  value_rules.clear();
  scale_rules.clear();
  add_rule<KPK>("KPK");
  add_rule<KNNK>("KNNK");
  add_rule<KBNK>("KBNK");
  add_rule<KRKP>("KRKP");
  add_rule<KRKB>("KRKB");
  add_rule<KRKN>("KRKN");
  add_rule<KQKP>("KQKP");
  add_rule<KQKR>("KQKR");
  add_rule<KNNKP>("KNNKP");
  add_rule<KRPKR>("KRPKR");
  add_rule<KRPKB>("KRPKB");
  add_rule<KBPKB>("KBPKB");
  add_rule<KBPKN>("KBPKN");
  add_rule<KBPPKB>("KBPPKB");
  add_rule<KRPPKRP>("KRPPKRP");
}

// Returns null when the material has no value rule. The registry keeps ownership of what it
// returns.
const EndgameBase<Value>* EndgameRegistry::lookup_value(HashKey key) {
  auto it = value_rules.find(key);
  return it == value_rules.end() ? nullptr : it->second.get();
}

// Works like lookup_value on the scaling map. A rule found here may still answer ScaleNoDecision
// for the position.
const EndgameBase<ScaleFactor>* EndgameRegistry::lookup_scale(HashKey key) {
  auto it = scale_rules.find(key);
  return it == scale_rules.end() ? nullptr : it->second.get();
}
