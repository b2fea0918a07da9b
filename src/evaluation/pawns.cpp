/*
 * Scores each side's pawn structure and the pawn cover of its king, keeping the results in a table
 * held by the owner. A probe returns the record stored for the pawn key, or refills it for both
 * sides. That pass also leaves the passers and attack maps in the record. King shelter is worked
 * out separately, and needs the opponent's attack map from the first pass.
 */
#include "evaluation/pawns.h"

#include <algorithm>

#include "evaluation/eval_owner.h"

namespace {

constexpr TaperedScore S(int mg, int eg) { return make_score(mg, eg); }

constexpr TaperedScore PenaltyIsolated = S(3, 15);
constexpr TaperedScore PenaltyUnopposed = S(13, 24);
constexpr TaperedScore PenaltyBackward = S(9, 22);
constexpr TaperedScore PenaltyDoubled = S(13, 51);
constexpr TaperedScore PenaltyDoubledUnfixed = S(20, 7);
constexpr TaperedScore PenaltyLeverPair = S(4, 58);
constexpr TaperedScore BonusBlockedPawn[2] = {S(-17, -6), S(-9, 2)};  // relative ranks 4, 5

constexpr int ConnectedBase[8] = {0, 5, 7, 11, 23, 48, 87, 0};

// [distance of the file from the edge][relative rank of the pawn, 0 = none]
// clang-format off
constexpr int ShelterByRank[4][8] = {
  {-5, 82, 92, 54, 36, 22, 28, 0},
  {-44, 63, 33, -50, -30, -12, -62, 0},
  {-11, 77, 22, -6, 31, 8, -45, 0},
  {-39, -12, -29, -50, -43, -68, -164, 0}};
// These values are subtracted: an enemy pawn on relative rank 1 of an edge file (-288) raises our
// middlegame score by 288.
constexpr int StormByRank[4][8] = {
  {87, -288, -168, 96, 47, 44, 46, 0},
  {42, -25, 120, 45, 34, -9, 24, 0},
  {-8, 51, 167, 35, -4, -16, -12, 0},
  {-17, -13, 100, 4, 9, -16, -31, 0}};
// clang-format on
constexpr TaperedScore StormBlocked[8] = {S(0, 0),   S(0, 0),  S(75, 78), S(-8, 16),
                                          S(-6, 10), S(-6, 6), S(0, 2),   S(0, 0)};
// [we have no pawn on the king's file][they have none]
constexpr TaperedScore KingFileOpenness[2][2] = {{S(-21, 10), S(-7, 1)}, {S(0, -3), S(9, -4)}};

// Returns the score from the side's own view. Most fields are set afresh, but jammed_count is
// added to, so the caller must clear it before the first side.
template <Color Us>
TaperedScore evaluate_side(const Board& b, PawnRecord& e) {
  constexpr Color Them = opposite(Us);
  constexpr SquareStep Up = Us == White ? North : South;
  const Bitboard ours = b.pieces(Us, Pawn), theirs = b.pieces(Them, Pawn);
  const Bitboard enemy_double = pawn_double_attacks<Them>(theirs);

  e.passers[Us] = 0;
  e.shelter_king[Us] = NoSquare;
  e.pawn_attacks[Us] = e.advance_attacks[Us] = pawn_attacks<Us>(ours);
  const Bitboard up_of_ours = Us == White ? shift<North>(ours) : shift<South>(ours);
  e.jammed_count += count_bits(up_of_ours & (theirs | enemy_double));
  const Bitboard enemy_attacks = pawn_attacks<Them>(theirs);
  // Own pawns whose next square is occupied or attacked by an enemy pawn.
  const Bitboard fixed = ours & (Us == White ? shift<South>(theirs | enemy_attacks)
                                             : shift<North>(theirs | enemy_attacks));

  TaperedScore score = 0;
  for (Bitboard pawns = ours; pawns;) {
    const Square s = pop_lowest(pawns);
    const int r = relative_rank_of(Us, s);
    const Bitboard front_ranks = ranks_in_front(Us, rank_of(s));

    const Bitboard opposed = theirs & forward_file(Us, s);
    const Bitboard blocked = theirs & SquareBit[s + Up];
    const Bitboard front_enemies =
        theirs & front_ranks & (file_bits(file_of(s)) | adjacent_files(s));
    const Bitboard lever = theirs & PawnAttackTable[Us][s];
    // Enemy pawns that would attack this one after a single push.
    const Bitboard push_levers = theirs & PawnAttackTable[Us][s + Up];
    const Bitboard doubled = ours & SquareBit[s - Up];
    const Bitboard side_pawns = ours & adjacent_files(s);
    const Bitboard phalanx = side_pawns & rank_bits(rank_of(s));
    const Bitboard backers = side_pawns & rank_bits(rank_of(s - Up));

    // The test is on the whole side: one fixed pawn anywhere spares every doubled pawn this
    // penalty.
    if (doubled && !fixed) score = add_scores(score, -PenaltyDoubledUnfixed);

    // No neighbour level with it or behind, and stopped by a lever or a blocker.
    const bool backward =
        !(side_pawns & ~ranks_in_front(Us, rank_of(s))) && (push_levers || blocked);
    // A backward or blocked pawn adds nothing beyond its present attacks, already entered above.
    if (!backward && !blocked) e.advance_attacks[Us] |= adjacent_files(s) & front_ranks;

    // Passed if the only enemy pawns ahead, if any, are ones it can capture; or ones guarding its
    // next square, matched in number by level neighbours; or a single blocker, with the pawn on
    // relative rank 4 or beyond and a backer able to step up beside it.
    bool passed =
        front_enemies == lever ||
        (front_enemies == push_levers && count_bits(phalanx) >= count_bits(push_levers)) ||
        (r >= 4 && front_enemies == blocked &&
         ((Us == White ? shift<North>(backers) : shift<South>(backers)) &
          ~(theirs | enemy_double)));
    // Of several own pawns on a file, only the foremost can count as passed.
    passed = passed && !(forward_file(Us, s) & ours);
    if (passed) e.passers[Us] |= SquareBit[s];

    if (backers || phalanx) {
      const int v =
          ConnectedBase[r] * (2 + (phalanx != 0) - (opposed != 0)) + 22 * count_bits(backers);
      // A pawn on relative rank 3, unopposed, with a level neighbour and one backer has v = 11 * 3
      // + 22 = 55 and an endgame part of 55 * 1 / 4 = 13. On rank 1 the endgame part is negative,
      // on rank 2 zero.
      score = add_scores(score, make_score(v, v * (r - 2) / 4));
    } else if (!side_pawns) {
      // Without neighbours, the doubled penalty replaces the isolated one when an own pawn stands
      // behind on the file, an enemy pawn ahead, and no enemy pawn on the adjacent files.
      if (opposed && (ours & file_bits(file_of(s)) & ~front_ranks & ~SquareBit[s]) &&
          !(theirs & adjacent_files(s)))
        score = add_scores(score, -PenaltyDoubled);
      else
        score = add_scores(score, -(PenaltyIsolated + (opposed ? 0 : PenaltyUnopposed)));
    } else if (backward) {
      const bool edge = file_of(s) == 0 || file_of(s) == 7;
      score = add_scores(score, -(PenaltyBackward + (opposed || edge ? 0 : PenaltyUnopposed)));
    }

    if (!backers) {
      if (more_than_one(lever)) score = add_scores(score, -PenaltyLeverPair);
      // Comes on top of the penalties above, so an isolated pawn with its twin directly behind can
      // pay PenaltyDoubled twice.
      if (doubled) score = add_scores(score, -PenaltyDoubled);
    }
    // A blocked pawn has an enemy pawn ahead of it, which cannot stand on its own first rank, so r
    // is 4 or 5 and the index stays within the two entries.
    if (blocked && r >= 4) score = add_scores(score, BonusBlockedPawn[r - 4]);
  }
  return score;
}

}  // namespace

PawnRecord* probe_pawns(const Board& b, EvalOwner& owner) {
  const HashKey key = b.pawn_key();
  // The mask picks a slot correctly only if the table size is a power of two. Different keys can
  // share a slot, hence the full comparison; a later probe may overwrite the record returned here.
  PawnRecord* e = &owner.pawn_table[key & (PawnTableEntries - 1)];
  if (e->key == key) return e;
  e->key = key;
  e->jammed_count = 0;
  e->structure[White] = evaluate_side<White>(b, *e);
  e->structure[Black] = evaluate_side<Black>(b, *e);
  return e;
}

TaperedScore PawnRecord::shelter_at(Color us, const Board& b, Square king) const {
  const Color them = opposite(us);
  // Pawns behind the king do not shelter it.
  const Bitboard behind = us == White ? (1ULL << 8 * rank_of(king)) - 1
                                      : (rank_of(king) == 7 ? 0 : ~0ULL << 8 * (rank_of(king) + 1));
  // The king's own rank is kept. For Black, rank 7 is handled apart because shifting a 64-bit
  // value by 64 is undefined.
  const Bitboard pawns = b.pieces(Pawn) & ~behind;
  // A pawn that an enemy pawn attacks gives no shelter.
  const Bitboard ours = pawns & b.pieces(us) & ~pawn_attacks[them];
  const Bitboard theirs = pawns & b.pieces(them);

  TaperedScore bonus = make_score(5, 5);
  // A king on an edge file is judged on the same three files as one beside it: for file 7 these
  // are 5, 6 and 7.
  const int mid_file = std::clamp(file_of(king), 1, 6);
  for (int f = mid_file - 1; f <= mid_file + 1; ++f) {
    const int d = std::min(f, 7 - f);
    const Bitboard own_on_file = ours & file_bits(f), their_on_file = theirs & file_bits(f);
    // The rearmost pawn as seen from our side.
    const int own_rank = own_on_file
                             ? relative_rank_of(us, us == White ? lowest_square(own_on_file)
                                                                : highest_square(own_on_file))
                             : 0;
    const int enemy_rank = their_on_file
                               ? relative_rank_of(us, us == White ? lowest_square(their_on_file)
                                                                  : highest_square(their_on_file))
                               : 0;
    bonus = add_scores(bonus, make_score(ShelterByRank[d][own_rank], 0));
    // The enemy pawn is stopped right in front of ours. With ours on rank 2 and theirs on 3,
    // subtracting S(-8, 16) gives +8 in the middlegame and -16 in the endgame.
    if (own_rank && own_rank == enemy_rank - 1)
      bonus = add_scores(bonus, -StormBlocked[enemy_rank]);
    else
      bonus = add_scores(bonus, -make_score(StormByRank[d][enemy_rank], 0));
  }
  const Bitboard king_file = file_bits(file_of(king));
  return add_scores(
      bonus,
      -KingFileOpenness[!(b.pieces(us, Pawn) & king_file)][!(b.pieces(them, Pawn) & king_file)]);
}

TaperedScore PawnRecord::compute_shelter_score(Color us, const Board& b) {
  const Square king = b.king_square(us);
  // The king square and rights this score was computed for are stored beside it; evaluate_side
  // resets the square when the record is refilled.
  shelter_king[us] = king;
  shelter_castling[us] = b.castling_rights() & (us == White ? WhiteRights : BlackRights);

  TaperedScore shelter = shelter_at(us, b, king);
  // A king that may still castle is as safe as the better of its homes.
  if (b.can_castle(us == White ? WhiteKingSide : BlackKingSide)) {
    const TaperedScore s2 = shelter_at(us, b, relative_square(us, SqG1));
    // Only the middlegame parts are compared, but the better home's whole score is taken.
    if (mg_part(shelter) < mg_part(s2)) shelter = s2;
  }
  if (b.can_castle(us == White ? WhiteQueenSide : BlackQueenSide)) {
    const TaperedScore s2 = shelter_at(us, b, relative_square(us, SqC1));
    if (mg_part(shelter) < mg_part(s2)) shelter = s2;
  }

  // In the endgame the king wants to stay near its pawns.
  int nearest = 6;
  // With no pawns the distance stays 6, costing 96 in the endgame; an adjacent pawn, the least
  // possible distance, costs 16.
  const Bitboard pawns = b.pieces(us, Pawn);
  if (pawns & EmptyBoardAttacks[King][king])
    nearest = 1;
  else
    for (Bitboard p = pawns; p;)
      nearest = std::min(nearest, static_cast<int>(DistanceTable[king][pop_lowest(p)]));

  shelter_score[us] = add_scores(shelter, -make_score(0, 16 * nearest));
  return shelter_score[us];
}
