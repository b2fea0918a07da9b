// The classical evaluator: its terms and the code that adds them up. On
// x86-64 two translation units build it: classical.cpp for every processor
// and classical_popcnt.cpp with the POPCNT instruction, which counts the bits
// of the attack maps several times faster than the table lookup the baseline
// build must use. Other processors build classical.cpp alone. Everything here has internal linkage,
// and the `Build` tag names each unit's copy, so the two never meet when they are linked.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "evaluation/classical.h"
#include "evaluation/eval_owner.h"
#include "evaluation/material.h"
#include "evaluation/pawns.h"
#include "evaluation/scaling.h"

namespace {

using namespace Eval;

constexpr TaperedScore S(int mg, int eg) { return make_score(mg, eg); }

constexpr Bitboard QueenSide = FileABits | FileABits << 1 | FileABits << 2 | FileABits << 3;
constexpr Bitboard KingSide = ~QueenSide;
constexpr Bitboard CenterFiles = FileABits << 2 | FileABits << 3 | FileABits << 4 | FileABits << 5;
constexpr Bitboard Center = (FileABits << 3 | FileABits << 4) & (Rank1Bits << 24 | Rank1Bits << 32);
// Indexed by the king's file: a king on file a gets files a to c, on b or c files a to d, on d or
// e files c to f, and the other side mirrors this.
constexpr Bitboard KingFlank[8] = {QueenSide ^ (FileABits << 3),
                                   QueenSide,
                                   QueenSide,
                                   CenterFiles,
                                   CenterFiles,
                                   KingSide,
                                   KingSide,
                                   KingSide ^ (FileABits << 4)};

// Both bounds are zero-based and inclusive: ranks(1, 2) covers the second and third ranks.
constexpr Bitboard ranks(int first, int last) {
  Bitboard b = 0;
  for (int r = first; r <= last; ++r) b |= Rank1Bits << (8 * r);
  return b;
}

// --- Terms -----------------------------------------------------------------------

constexpr int KingAttackWeight[8] = {0, 0, 81, 52, 44, 10, 0, 0};
constexpr TaperedScore RookOnKingRing = S(16, 0);
constexpr TaperedScore BishopOnKingRing = S(24, 0);
constexpr TaperedScore KnightOutpost = S(57, 38);
constexpr TaperedScore BishopOutpost = S(31, 24);
constexpr TaperedScore UncontestedOutpost = S(1, 10);
constexpr TaperedScore ReachableOutpost = S(31, 22);
constexpr TaperedScore MinorBehindPawn = S(18, 3);
constexpr TaperedScore KnightKingProtector = S(8, 9);
constexpr TaperedScore BishopKingProtector = S(6, 9);
// Indexed by edge_distance, so the first entry serves files a and h and the last one files d and
// e.
constexpr TaperedScore BishopPawns[4] = {S(3, 8), S(3, 9), S(2, 8), S(3, 8)};
constexpr TaperedScore BishopXRayPawns = S(4, 5);
constexpr TaperedScore LongDiagonalBishop = S(45, 0);
constexpr TaperedScore CorneredBishop = S(50, 50);
constexpr TaperedScore RookOnSemiOpenFile = S(19, 6);
constexpr TaperedScore RookOnOpenFile = S(47, 26);
constexpr TaperedScore RookOnClosedFile = S(10, 5);
constexpr TaperedScore TrappedRook = S(55, 13);
constexpr TaperedScore WeakQueen = S(56, 15);
constexpr TaperedScore PawnlessFlank = S(17, 95);
constexpr TaperedScore FlankAttacks = S(8, 0);
constexpr Value LazyThreshold1 = 1565, LazyThreshold2 = 1102;

// Safe-check danger: [kind][several squares]
constexpr int SafeCheck[8][2] = {{},           {},          {803, 1292}, {639, 974},
                                 {1087, 1878}, {759, 1132}, {},          {}};

// clang-format off
constexpr TaperedScore MobilityBonus[6][28] = {
  {}, {},
  {S(-62, -79), S(-53, -57), S(-12, -31), S(-3, -17), S(3, 7), S(12, 13), S(21, 16), S(28, 21), S(37, 26)},
  {S(-47, -59), S(-20, -25), S(14, -8), S(29, 12), S(39, 21), S(53, 40), S(53, 56), S(60, 58), S(62, 65),
   S(69, 72), S(78, 78), S(83, 87), S(91, 88), S(96, 98)},
  {S(-60, -82), S(-24, -15), S(0, 17), S(3, 43), S(4, 72), S(14, 100), S(20, 102), S(30, 122), S(41, 133),
   S(41, 139), S(41, 153), S(45, 160), S(57, 165), S(58, 170), S(67, 175)},
  {S(-29, -49), S(-16, -29), S(-8, -8), S(-8, 17), S(18, 39), S(25, 54), S(23, 59), S(37, 73), S(41, 76),
   S(54, 95), S(65, 95), S(68, 101), S(69, 124), S(70, 128), S(70, 132), S(70, 133), S(71, 136), S(72, 140),
   S(74, 147), S(76, 149), S(90, 153), S(104, 169), S(105, 171), S(106, 171), S(112, 178), S(114, 185),
   S(114, 187), S(119, 221)},
};
// clang-format on

constexpr TaperedScore PassedRank[8] = {S(0, 0),   S(7, 27),    S(16, 32),   S(17, 40),
                                        S(64, 71), S(170, 174), S(278, 262), S(0, 0)};
constexpr TaperedScore PassedFile = S(11, 8);

// Indexed by the kind of the attacked piece, not of the attacker; the same holds for ThreatByRook.
constexpr TaperedScore ThreatByMinor[8] = {S(0, 0),    S(5, 32),   S(55, 41), S(77, 56),
                                           S(89, 119), S(79, 162), S(0, 0)};
constexpr TaperedScore ThreatByRook[8] = {S(0, 0),  S(3, 44),  S(37, 68), S(42, 60),
                                          S(0, 39), S(58, 43), S(0, 0)};
constexpr TaperedScore ThreatByKing = S(24, 89);
constexpr TaperedScore Hanging = S(69, 36);
constexpr TaperedScore WeakQueenProtection = S(14, 0);
constexpr TaperedScore RestrictedPiece = S(7, 7);
constexpr TaperedScore ThreatBySafePawn = S(173, 94);
constexpr TaperedScore ThreatByPawnPush = S(48, 39);
constexpr TaperedScore KnightOnQueen = S(16, 11);
constexpr TaperedScore SliderOnQueen = S(60, 18);
constexpr Value SpaceThreshold = 11551;

int edge_distance(int file) { return std::min(file, 7 - file); }

// Evaluates one position, once: the attack maps start at zero and only gather bits, so each
// evaluation needs a new object. value() fetches the material and pawn records, initialise() seeds
// the maps for both colours, piece_terms() fills them kind by kind, and king_safety(),
// passed_term() and threats_term() read the finished maps. Per-colour terms are scored from their
// own side's view and subtracted, White minus Black; only final_value() turns the result to the
// side to move.
template <bool Tracing, class Build>
class ClassicalEvaluator {
 public:
  // The trace may stay null only when Tracing is false, because record() and final_value() write
  // through it without a test.
  ClassicalEvaluator(const Board& b, EvalOwner& o, EvalTrace* t = nullptr)
      : board(b), owner(o), trace(t) {}
  Value value();

 private:
  template <Color Us>
  void initialise();
  template <Color Us, PieceKind P>
  TaperedScore piece_terms();
  template <Color Us>
  TaperedScore king_safety();
  template <Color Us>
  TaperedScore passed_term();
  template <Color Us>
  TaperedScore threats_term();
  template <Color Us>
  TaperedScore space_term();
  Value final_value(TaperedScore score);

  // Stores rather than adds, so a term is recorded once, when complete. Without tracing the body
  // vanishes at compile time.
  void record(TraceTerm term, Color c, TaperedScore s) {
    if constexpr (Tracing) trace->scores[term][c] = s;
  }
  void record(TraceTerm term, TaperedScore white, TaperedScore black) {
    record(term, White, white);
    record(term, Black, black);
  }

  const Board& board;
  EvalOwner& owner;
  EvalTrace* const trace;  // filled when tracing
  MaterialRecord* material = nullptr;
  PawnRecord* pawns = nullptr;
  Bitboard mobility_squares[2] = {};
  // Grows during piece_terms() and is read by king_safety() for both colours, which is why all
  // pieces must be done first.
  TaperedScore mobility_score[2] = {};
  // By colour, then piece kind; the AllKinds entry is the union of the others. Sliders are entered
  // with their x-ray reach and pinned pieces with only their pin line.
  Bitboard attacks_of[2][8] = {};
  // Squares a colour attacks at least twice.
  Bitboard double_attacks[2] = {};
  // Indexed by the king's own colour, whereas the three counters below are indexed by the
  // attacking colour.
  Bitboard king_zone[2] = {};
  int zone_attackers[2] = {};
  int zone_attack_weight[2] = {};
  int king_touches[2] = {};
};

// Seeds one colour's maps from its king and pawns. It also resets the opponent's attack counters,
// so both colours must be initialised before the first piece_terms() call, which adds to those
// counters and reads the other side's king zone.
template <bool Tracing, class Build>
template <Color Us>
void ClassicalEvaluator<Tracing, Build>::initialise() {
  constexpr Color Them = opposite(Us);
  constexpr Bitboard LowRanks = Us == White ? ranks(1, 2) : ranks(5, 6);
  const Square ksq = board.king_square(Us);
  const Bitboard double_by_pawns = pawn_double_attacks<Us>(board.pieces(Us, Pawn));

  // Squares that count for mobility: not our blocked or undeveloped pawns, our
  // king or queens, pinned pieces, or squares enemy pawns guard.
  const Bitboard stuck =
      board.pieces(Us, Pawn) & (shift_backward<Us>(board.occupancy()) | LowRanks);
  // Pawns are stuck when any piece stands directly in front of them or when they are still on
  // their second or third rank.
  mobility_squares[Us] =
      ~(stuck | board.pieces(Us, King, Queen) | board.blockers(Us) | pawns->pawn_attacks[Them]);

  attacks_of[Us][King] = EmptyBoardAttacks[King][ksq];
  attacks_of[Us][Pawn] = pawns->pawn_attacks[Us];
  attacks_of[Us][AllKinds] = attacks_of[Us][King] | attacks_of[Us][Pawn];
  // The king and pawn maps go straight into the union, so their overlap has to be entered here by
  // hand.
  double_attacks[Us] = double_by_pawns | (attacks_of[Us][King] & attacks_of[Us][Pawn]);

  // Clamping the centre away from the edge keeps the zone at nine squares: a king on g1 or h1 gets
  // the block around g2, f1 to h3.
  const Square centre = make_square(std::clamp(file_of(ksq), 1, 6), std::clamp(rank_of(ksq), 1, 6));
  king_zone[Us] = EmptyBoardAttacks[King][centre] | SquareBit[centre];
  // Enemy pawn attacks are counted before the squares guarded by two of our pawns leave the zone
  // below, so those squares still count for pawns but not for pieces.
  zone_attackers[Them] = count_bits(king_zone[Us] & pawns->pawn_attacks[Them]);
  zone_attack_weight[Them] = king_touches[Them] = 0;
  king_zone[Us] &= ~double_by_pawns;
}

// Scores all pieces of one kind and colour while entering their attacks in the shared maps.
// Mobility is gathered separately in mobility_score and is not part of the returned score.
template <bool Tracing, class Build>
template <Color Us, PieceKind P>
TaperedScore ClassicalEvaluator<Tracing, Build>::piece_terms() {
  constexpr Color Them = opposite(Us);
  // The fourth to sixth ranks as seen from each side.
  constexpr Bitboard OutpostRanks = Us == White ? ranks(3, 5) : ranks(2, 4);
  const Square ksq = board.king_square(Us);
  const Bitboard occupied = board.occupancy();
  TaperedScore score = 0;

  for (Bitboard pieces = board.pieces(Us, P); pieces;) {
    const Square s = pop_lowest(pieces);
    // Sliders see through queens, rooks through our own rooks as well.
    Bitboard b = P == Bishop ? bishop_attacks(s, occupied ^ board.pieces(Queen))
                 : P == Rook
                     ? rook_attacks(s, occupied ^ board.pieces(Queen) ^ board.pieces(Us, Rook))
                     : attacks_from<P>(s, occupied);
    // A pinned piece attacks only along the line through its king. For a knight that leaves
    // nothing, since its jumps never stay on such a line.
    if (board.blockers(Us) & SquareBit[s]) b &= LineThrough[ksq][s];

    // This must come before the union takes in b; afterwards every square of b would look doubly
    // attacked.
    double_attacks[Us] |= attacks_of[Us][AllKinds] & b;
    attacks_of[Us][P] |= b;
    attacks_of[Us][AllKinds] |= b;

    // A piece counts as one attacker however many zone squares it hits; the squares next to the
    // king are counted apart in king_touches. The ring bonuses go only to rooks and bishops with
    // no direct hit: a rook sharing a file with the zone, or a bishop that would reach it if only
    // pawns stood in the way.
    if (b & king_zone[Them]) {
      ++zone_attackers[Us];
      zone_attack_weight[Us] += KingAttackWeight[P];
      king_touches[Us] += count_bits(b & attacks_of[Them][King]);
    } else if (P == Rook && (file_bits(file_of(s)) & king_zone[Them])) {
      score += RookOnKingRing;
    } else if (P == Bishop && (bishop_attacks(s, board.pieces(Pawn)) & king_zone[Them])) {
      score += BishopOnKingRing;
    }

    // The count indexes the bonus row directly. Each row has one entry more than the piece's
    // greatest reach on an empty board, such as 28 for a queen's 27 squares, so x-ray reach cannot
    // overrun it.
    const int mobility = count_bits(b & mobility_squares[Us]);
    mobility_score[Us] += MobilityBonus[P][mobility];

    if constexpr (P == Knight || P == Bishop) {
      // An outpost is guarded by our pawn or lies right behind a pawn of either colour, and is
      // outside the enemy's advance_attacks.
      const Bitboard outposts = OutpostRanks &
                                (attacks_of[Us][Pawn] | shift_backward<Us>(board.pieces(Pawn))) &
                                ~pawns->advance_attacks[Them];
      const Bitboard targets = board.pieces(Them) & ~board.pieces(Pawn);
      const Bitboard flank = (QueenSide & SquareBit[s]) ? QueenSide : KingSide;
      // A knight on files a, b, g or h that attacks no enemy piece, with at most one of them on
      // its flank, loses the normal outpost bonus. It gets a small one per pawn on that flank
      // instead: four pawns give S(4, 40).
      if (P == Knight && (outposts & SquareBit[s] & ~CenterFiles) && !(b & targets) &&
          !more_than_one(targets & flank))
        score += UncontestedOutpost * count_bits(board.pieces(Pawn) & flank);
      else if (outposts & SquareBit[s])
        score += P == Knight ? KnightOutpost : BishopOutpost;
      else if (P == Knight && (outposts & b & ~board.pieces(Us)))
        score += ReachableOutpost;

      if (shift_backward<Us>(board.pieces(Pawn)) & SquareBit[s]) score += MinorBehindPawn;
      score -= (P == Knight ? KnightKingProtector : BishopKingProtector) * distance(s, ksq);

      if constexpr (P == Bishop) {
        const Bitboard own_pawns = board.pieces(Us, Pawn);
        const Bitboard blocked_centre = own_pawns & shift_backward<Us>(occupied) & CenterFiles;
        const Bitboard same_colour = (DarkSquares & SquareBit[s]) ? DarkSquares : ~DarkSquares;
        // The last factor is one if no pawn of ours guards the bishop, plus one per blocked pawn
        // on files c to f. With three pawns on its colour, no guard and one blocked pawn, a bishop
        // on file c loses S(2, 8) * 3 * 2 = S(12, 48). Guarded and with no blocked centre pawn, it
        // loses nothing.
        score -= BishopPawns[edge_distance(file_of(s))] * count_bits(own_pawns & same_colour) *
                 (!(attacks_of[Us][Pawn] & SquareBit[s]) + count_bits(blocked_centre));
        score -=
            BishopXRayPawns * count_bits(EmptyBoardAttacks[Bishop][s] & board.pieces(Them, Pawn));
        // Only pawns block here. From g2 a bishop sees e4 and d5, but a pawn on e4 hides d5 and
        // the bonus is lost.
        if (more_than_one(bishop_attacks(s, board.pieces(Pawn)) & Center))
          score += LongDiagonalBishop;

        // A Chess960 bishop in its corner behind a pawn is nearly shut in.
        if (board.chess960() &&
            (s == relative_square(Us, SqA1) || s == relative_square(Us, SqH1))) {
          // The step points diagonally forward into the board, from a1 to b2. With our pawn on b2
          // the penalty is fourfold if b3 is occupied, twofold if another of our pawns is on c3,
          // else single.
          const SquareStep d = pawn_push(Us) + (file_of(s) == 0 ? East : West);
          const Piece own_pawn = make_piece(Us, Pawn);
          if (board.piece_at(s + d) == own_pawn)
            score -= CorneredBishop * (!board.empty(s + d + pawn_push(Us))     ? 4
                                       : board.piece_at(s + d + d) == own_pawn ? 2
                                                                               : 1);
        }
      }
    }

    if constexpr (P == Rook) {
      const Bitboard file = file_bits(file_of(s));
      if (!(board.pieces(Us, Pawn) & file)) {
        score += board.pieces(Them, Pawn) & file ? RookOnSemiOpenFile : RookOnOpenFile;
      } else {
        // Having a pawn of ours on the file is not enough: one of them must also have a piece
        // directly in front.
        if (board.pieces(Us, Pawn) & shift_backward<Us>(occupied) & file) score -= RookOnClosedFile;
        if (mobility <= 3) {
          const int kf = file_of(ksq);
          const bool no_rights =
              !(board.castling_rights() & (Us == White ? WhiteRights : BlackRights));
          // True when the rook is on the edge side of its king: king g1 (file 6) and rook h1 (file
          // 7) make both comparisons false, hence equal. The penalty doubles once no castling
          // right is left to free the rook.
          if ((kf < 4) == (file_of(s) < kf)) score -= TrappedRook * (1 + no_rights);
        }
      }
    }

    if constexpr (P == Queen) {
      Bitboard pinners;
      // Charged once per queen, however many blockers are returned; the pinners output is not
      // used.
      if (board.line_blockers(board.pieces(Them, Rook, Bishop), s, pinners)) score -= WeakQueen;
    }
  }
  // Relies on TraceTerm listing knights to queens in the same order as PieceKind.
  record(static_cast<TraceTerm>(TermPawns + P - Pawn), Us, score);
  return score;
}

// Sums signs of attack on our king into one danger number and turns it into a penalty on top of
// the pawn shelter. It reads both colours' complete attack maps and mobility, so it must follow
// every piece_terms() call.
template <bool Tracing, class Build>
template <Color Us>
TaperedScore ClassicalEvaluator<Tracing, Build>::king_safety() {
  constexpr Color Them = opposite(Us);
  constexpr Bitboard Camp = Us == White ? ranks(0, 4) : ranks(3, 7);
  const Square ksq = board.king_square(Us);
  TaperedScore score = pawns->shelter(Us, board);
  int danger = 0;
  Bitboard unsafe_checks = 0;

  // Squares the enemy attacks that we defend not at all, or once and then only with king or queen.
  const Bitboard weak = attacks_of[Them][AllKinds] & ~double_attacks[Us] &
                        (~attacks_of[Us][AllKinds] | attacks_of[Us][King] | attacks_of[Us][Queen]);
  // Where an enemy piece could give check without simply being taken: we do not cover the square,
  // or it is weak and the enemy attacks it twice.
  const Bitboard safe =
      ~board.pieces(Them) & (~attacks_of[Us][AllKinds] | (weak & double_attacks[Them]));
  // Our queen is lifted off the board so that checking lines run through it.
  const Bitboard occupied = board.occupancy() ^ board.pieces(Us, Queen);
  const Bitboard rook_lines = rook_attacks(ksq, occupied),
                 bishop_lines = bishop_attacks(ksq, occupied);

  const Bitboard rook_checks = rook_lines & attacks_of[Them][Rook] & safe;
  if (rook_checks)
    danger += SafeCheck[Rook][more_than_one(rook_checks)];
  else
    unsafe_checks |= rook_lines & attacks_of[Them][Rook];

  // Squares our queen covers do not count, nor do those already counted as rook checks; bishop
  // checks below likewise leave out the queen's. One square adds 759 and several add 1132. Unlike
  // the other kinds, a queen without a safe check adds nothing to unsafe_checks.
  const Bitboard queen_checks = (rook_lines | bishop_lines) & attacks_of[Them][Queen] & safe &
                                ~(attacks_of[Us][Queen] | rook_checks);
  if (queen_checks) danger += SafeCheck[Queen][more_than_one(queen_checks)];

  const Bitboard bishop_checks = bishop_lines & attacks_of[Them][Bishop] & safe & ~queen_checks;
  if (bishop_checks)
    danger += SafeCheck[Bishop][more_than_one(bishop_checks)];
  else
    unsafe_checks |= bishop_lines & attacks_of[Them][Bishop];

  const Bitboard knight_checks = EmptyBoardAttacks[Knight][ksq] & attacks_of[Them][Knight];
  if (knight_checks & safe)
    danger += SafeCheck[Knight][more_than_one(knight_checks & safe)];
  else
    unsafe_checks |= knight_checks;

  const Bitboard flank = KingFlank[file_of(ksq)] & Camp;
  const Bitboard attacked = attacks_of[Them][AllKinds] & flank;
  // Squares attacked twice count twice, and the danger sum then squares the total: a pressure of 8
  // adds 3 * 64 / 8 = 24.
  const int flank_pressure = count_bits(attacked) + count_bits(attacked & double_attacks[Them]);
  const int flank_cover = count_bits(attacks_of[Us][AllKinds] & flank);

  // At this point score holds only the shelter, so a good shelter lowers the danger and a poor one
  // raises it. The missing enemy queen takes off the largest fixed amount, 873.
  danger += zone_attackers[Them] * zone_attack_weight[Them] +
            183 * count_bits(king_zone[Us] & weak) + 148 * count_bits(unsafe_checks) +
            98 * count_bits(board.blockers(Us)) + 69 * king_touches[Them] +
            3 * flank_pressure * flank_pressure / 8 + mg_part(mobility_score[Them]) -
            mg_part(mobility_score[Us]) - 873 * !board.pieces(Them, Queen) -
            100 * ((attacks_of[Us][Knight] & attacks_of[Us][King]) != 0) - 6 * mg_part(score) / 8 -
            4 * flank_cover + 37;

  // The threshold also keeps negative danger out, which squaring would turn into a penalty. A
  // danger of 1000 costs 1000000 / 4096 = 244 in the middle game and 62 in the end game.
  if (danger > 100) score -= make_score(danger * danger / 4096, danger / 16);
  if (!(board.pieces(Pawn) & KingFlank[file_of(ksq)])) score -= PawnlessFlank;
  score -= FlankAttacks * flank_pressure;

  record(TermKingSafety, Us, score);
  return score;
}

// Adds up our passed pawns, each by rank, king distances, freedom of its path and file. The attack
// maps of both colours must be complete.
template <bool Tracing, class Build>
template <Color Us>
TaperedScore ClassicalEvaluator<Tracing, Build>::passed_term() {
  constexpr Color Them = opposite(Us);
  constexpr SquareStep Up = Us == White ? North : South;
  auto proximity = [&](Color c, Square s) {
    return std::min(distance(board.king_square(c), s), 5);
  };

  Bitboard passers = pawns->passers[Us];
  const Bitboard blocked = passers & shift_backward<Us>(board.pieces(Them, Pawn));
  if (blocked) {
    // A blocked passer counts only with a neighbour that can advance beside it.
    const Bitboard helpers = shift_forward<Us>(board.pieces(Us, Pawn)) & ~board.pieces(Them) &
                             (~double_attacks[Them] | attacks_of[Us][AllKinds]);
    // The helper's target square must lie beside the passer. With a white passer on d5 blocked on
    // d6, a pawn going from c4 to c5 would attack the blocker.
    passers &= ~blocked | shift<West>(helpers) | shift<East>(helpers);
  }

  TaperedScore score = 0;
  while (passers) {
    const Square s = pop_lowest(passers);
    const int r = relative_rank_of(Us, s);
    TaperedScore bonus = PassedRank[r];
    if (r > 2) {
      // The weight rises with the zero-based rank: 2, 7, 12 and 17 for ranks 3 to 6.
      const int w = 5 * r - 13;
      const Square block = s + Up;
      // A distant enemy king and a near king of our own help. Distances 5 and 2 give 23 - 4 = 19,
      // times 12 on rank 5, so 228 for the end game.
      bonus += make_score(0, (proximity(Them, block) * 19 / 4 - proximity(Us, block) * 2) * w);
      // On rank 6 the block square is the promotion square, and one step further would leave the
      // board.
      if (r != 6) bonus -= make_score(0, proximity(Us, block + Up) * w);

      if (board.empty(block)) {
        const Bitboard to_queen = forward_file(Us, s);
        Bitboard contested = passed_span(Us, s);
        const Bitboard behind = forward_file(Them, s) & board.pieces(Rook, Queen);
        // With an enemy rook or queen behind the pawn on its file, the whole span stays contested.
        // Otherwise only squares the enemy attacks or occupies remain.
        if (!(board.pieces(Them) & behind))
          contested &= attacks_of[Them][AllKinds] | board.pieces(Them);
        // The first match wins, from nothing contested, through all contested squares guarded by
        // our pawns and a clear path to promotion, down to a clear next square. On rank 5, k = 36
        // + 5 adds 41 * 12 = 492 to both halves.
        int k = !contested                             ? 36
                : !(contested & ~attacks_of[Us][Pawn]) ? 30
                : !(contested & to_queen)              ? 17
                : !(contested & SquareBit[block])      ? 7
                                                       : 0;
        if ((board.pieces(Us) & behind) || (attacks_of[Us][AllKinds] & SquareBit[block])) k += 5;
        bonus += make_score(k * w, k * w);
      }
    }
    score += bonus - PassedFile * edge_distance(file_of(s));
  }
  record(TermPassed, Us, score);
  return score;
}

// Rewards attacks on enemy pieces, both present ones and those a safe move could create. It relies
// on the finished attack maps and on mobility_squares from initialise().
template <bool Tracing, class Build>
template <Color Us>
TaperedScore ClassicalEvaluator<Tracing, Build>::threats_term() {
  constexpr Color Them = opposite(Us);
  constexpr Bitboard Rank3 = Us == White ? ranks(2, 2) : ranks(5, 5);
  const Bitboard enemy_pieces = board.pieces(Them) & ~board.pieces(Pawn);
  const Bitboard well_guarded =
      attacks_of[Them][Pawn] | (double_attacks[Them] & ~double_attacks[Us]);
  // Guarded targets exclude pawns, while exposed ones include them. Minor pieces threaten both
  // groups; rooks and the king score only against exposed targets.
  const Bitboard guarded = enemy_pieces & well_guarded;
  const Bitboard exposed = board.pieces(Them) & ~well_guarded & attacks_of[Us][AllKinds];
  TaperedScore score = 0;

  if (guarded | exposed) {
    for (Bitboard b = (guarded | exposed) & (attacks_of[Us][Knight] | attacks_of[Us][Bishop]); b;)
      score += ThreatByMinor[kind_of(board.piece_at(pop_lowest(b)))];
    for (Bitboard b = exposed & attacks_of[Us][Rook]; b;)
      score += ThreatByRook[kind_of(board.piece_at(pop_lowest(b)))];
    if (exposed & attacks_of[Us][King]) score += ThreatByKing;
    // A target hangs if nothing defends it or, unless it is a pawn, if we attack it twice.
    score += Hanging * count_bits(exposed & (~attacks_of[Them][AllKinds] |
                                             (enemy_pieces & double_attacks[Us])));
    score += WeakQueenProtection * count_bits(exposed & attacks_of[Them][Queen]);
  }

  score += RestrictedPiece *
           count_bits(attacks_of[Them][AllKinds] & ~well_guarded & attacks_of[Us][AllKinds]);

  const Bitboard safe = ~attacks_of[Them][AllKinds] | attacks_of[Us][AllKinds];
  // The pawn attacks form one set, so a piece attacked by two pawns counts once.
  score +=
      ThreatBySafePawn * count_bits(pawn_attacks<Us>(board.pieces(Us, Pawn) & safe) & enemy_pieces);

  Bitboard pushes = shift_forward<Us>(board.pieces(Us, Pawn)) & ~board.occupancy();
  // A second step is allowed only for pawns whose first step landed on their third rank, that is,
  // those starting from the second.
  pushes |= shift_forward<Us>(pushes & Rank3) & ~board.occupancy();
  pushes &= ~attacks_of[Them][Pawn] & safe;
  score += ThreatByPawnPush * count_bits(pawn_attacks<Us>(pushes) & enemy_pieces);

  // lowest_square needs a queen to find, and with two or more queens this whole part is skipped.
  if (board.piece_count(make_piece(Them, Queen)) == 1) {
    // Threats to the queen count double when we have no queen ourselves.
    const int imbalance = 1 + !board.pieces(Us, Queen);
    const Square q = lowest_square(board.pieces(Them, Queen));
    const Bitboard safe_q = mobility_squares[Us] & ~board.pieces(Us, Pawn) & ~well_guarded;
    score += KnightOnQueen *
             count_bits(attacks_of[Us][Knight] & EmptyBoardAttacks[Knight][q] & safe_q) * imbalance;
    const Bitboard sliders = (attacks_of[Us][Bishop] & bishop_attacks(q, board.occupancy())) |
                             (attacks_of[Us][Rook] & rook_attacks(q, board.occupancy()));
    // The slider's own attack is one of the two required, so another piece of ours must back the
    // square.
    score += SliderOnQueen * count_bits(sliders & safe_q & double_attacks[Us]) * imbalance;
  }
  record(TermThreats, Us, score);
  return score;
}

// Counts safe squares on files c to f of our second to fourth ranks, weighted by the square of our
// piece count. Below the material threshold, taken over both sides, it is zero.
template <bool Tracing, class Build>
template <Color Us>
TaperedScore ClassicalEvaluator<Tracing, Build>::space_term() {
  constexpr Color Them = opposite(Us);
  if (board.non_pawn_material() < SpaceThreshold) {
    record(TermSpace, Us, 0);
    return 0;
  }
  constexpr Bitboard Area = CenterFiles & (Us == White ? ranks(1, 3) : ranks(4, 6));
  const Bitboard safe = Area & ~board.pieces(Us, Pawn) & ~attacks_of[Them][Pawn];
  Bitboard behind = board.pieces(Us, Pawn);
  behind |= shift_backward<Us>(behind);
  // The line above adds one square behind each pawn and this one shifts that pair by two, so up to
  // three squares behind each pawn are covered.
  behind |= shift_backward<Us>(shift_backward<Us>(behind));
  // Squares behind our pawns that the enemy does not attack at all count a second time.
  const int bonus = count_bits(safe) + count_bits(behind & safe & ~attacks_of[Them][AllKinds]);
  const int weight =
      board.piece_count(make_piece(Us, AllKinds)) - 3 + std::min(pawns->jammed_count, 9);
  // Ten squares with a weight of 12 give 10 * 144 / 16 = 90.
  const TaperedScore score = make_score(bonus * weight * weight / 16, 0);
  record(TermSpace, Us, score);
  return score;
}

// Corrects both halves for winning chances, applies scale and phase, and turns White's view into
// that of the side to move.
template <bool Tracing, class Build>
Value ClassicalEvaluator<Tracing, Build>::final_value(TaperedScore score) {
  int mg = mg_part(score), eg = eg_part(score);
  const Square wk = board.king_square(White), bk = board.king_square(Black);
  const Bitboard all_pawns = board.pieces(Pawn);

  // Winnability: how much of the advantage can really be converted.
  const int king_gap = std::abs(file_of(wk) - file_of(bk)) + (rank_of(wk) - rank_of(bk));
  const bool two_wings = (all_pawns & QueenSide) && (all_pawns & KingSide);
  const bool drawish = king_gap < 0 && !two_wings;
  const bool king_advanced = rank_of(wk) > 3 || rank_of(bk) < 4;
  const int chances = 9 * count_bits(pawns->passers[White] | pawns->passers[Black]) +
                      12 * count_bits(all_pawns) + 9 * king_gap + 21 * two_wings +
                      24 * king_advanced + 51 * !board.non_pawn_material() - 43 * drawish - 110;
  // The middle game can only shrink, the end game may also grow, and neither can change sign. With
  // chances of -60, mg 200 becomes 190 and eg 100 becomes 40.
  const int u = sign(mg) * std::clamp(chances + 50, -std::abs(mg), 0);
  const int v = sign(eg) * std::max(chances, -std::abs(eg));
  const int eg_before = eg;
  mg += u;
  eg += v;

  // The side ahead is taken from the corrected end-game half; at zero the choice does not matter,
  // as the scaled product is zero.
  const int sf = endgame_scale(board, *material, *pawns, eg > 0 ? White : Black);
  const Value value = blend_phases(mg, eg, material->phase, sf);

  if constexpr (Tracing) {
    trace->scores[TermWinnable][White] = make_score(u, eg * sf / ScaleNormal - eg_before);
    trace->scores[TermTotal][White] = make_score(mg, eg * sf / ScaleNormal);
  }
  // Tempo is added after the sign change, so it favours the side to move whichever colour that is.
  return (board.side_to_move() == White ? value : -value) + Tempo;
}

// Runs the stages in the order their shared maps require and leaves out the costly ones when the
// score is already lopsided.
template <bool Tracing, class Build>
Value ClassicalEvaluator<Tracing, Build>::value() {
  material = probe_material(board, owner);
  // A material rule replaces the entire evaluation: no tempo is added here and no trace term is
  // written.
  if (material->value_rule) return (*material->value_rule)(board);
  pawns = probe_pawns(board, owner);

  TaperedScore score = board.psq_score() + material->imbalance + owner.contempt +
                       pawns->structure[White] - pawns->structure[Black];
  const Value npm = board.non_pawn_material();
  // Captures score by reference, so the second test sees the terms added since the first. With
  // 6400 of non-pawn material the first limit is 1565 + 100 = 1665, and halves of 1800 and 1700
  // average 1750, which exceeds it.
  auto lazy = [&](Value threshold) {
    return std::abs(mg_part(score) + eg_part(score)) / 2 > threshold + npm / 64;
  };

  if (!lazy(LazyThreshold1)) {
    initialise<White>();
    initialise<Black>();
    score += piece_terms<White, Knight>() - piece_terms<Black, Knight>();
    score += piece_terms<White, Bishop>() - piece_terms<Black, Bishop>();
    score += piece_terms<White, Rook>() - piece_terms<Black, Rook>();
    score += piece_terms<White, Queen>() - piece_terms<Black, Queen>();
    score += mobility_score[White] - mobility_score[Black];
    score += king_safety<White>() - king_safety<Black>();
    score += passed_term<White>() - passed_term<Black>();
    if (!lazy(LazyThreshold2))
      score +=
          threats_term<White>() - threats_term<Black>() + space_term<White>() - space_term<Black>();
  }

  const Value v = final_value(score);
  if constexpr (Tracing) {
    trace->scores[TermMaterial][White] = board.psq_score();
    trace->scores[TermImbalance][White] = material->imbalance;
    record(TermPawns, pawns->structure[White], pawns->structure[Black]);
    // After the first early exit both mobility scores are still zero and are recorded as such.
    record(TermMobility, mobility_score[White], mobility_score[Black]);
  }
  return v;
}

}  // namespace
