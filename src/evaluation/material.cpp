/*
 * Fills and returns the cached record of a material signature. Tests run from specific to general:
 * an exact value rule, a lone king, an exact scaling rule, then the generic scaling rules, default
 * factors and imbalance. The first three return at once, leaving a zero imbalance and normal
 * default factors. Piece placement plays no part here; the stored rules receive the board later,
 * when they are called.
 */
#include "evaluation/material.h"

#include <algorithm>

#include "evaluation/eval_owner.h"

namespace {

constexpr Value PhaseMidgameLimit = 15258, PhaseEndgameLimit = 3915;

constexpr TaperedScore S(int mg, int eg) { return make_score(mg, eg); }

// Piece kinds in the order: bishop pair, pawn, knight, bishop, rook, queen.
// clang-format off
constexpr TaperedScore SameSide[6][6] = {
  {S(1419, 1455)},
  {S(101, 28), S(37, 39)},
  {S(57, 64), S(249, 187), S(-49, -62)},
  {S(0, 0), S(118, 137), S(10, 27), S(0, 0)},
  {S(-63, -68), S(-5, 3), S(100, 81), S(132, 118), S(-246, -244)},
  {S(-210, -211), S(37, 14), S(147, 141), S(161, 105), S(-158, -174), S(-9, -31)},
};
// Rows are the side's own kind, columns the opponent's. Only columns below the row number are
// read, so the first row is empty and the diagonal stays zero.
constexpr TaperedScore OppositeSide[6][6] = {
  {},
  {S(33, 30)},
  {S(46, 18), S(106, 84)},
  {S(75, 35), S(59, 44), S(60, 15)},
  {S(26, 35), S(6, 22), S(38, 39), S(-12, -2)},
  {S(97, 93), S(100, 163), S(-58, -91), S(112, 192), S(276, 225)},
};
// clang-format on

// The quadratic imbalance sum of one side, not yet divided by 16. The halves
// are summed apart so that odd promotions cannot carry one into the other.
void imbalance_of(const int (&ours)[6], const int (&theirs)[6], int& mg, int& eg) {
  mg = eg = 0;
  // Multiplying by ours[k1] both inside and after the sum makes it quadratic. One pawn and two
  // knights against a bare king: the pawn gives 37, the knights (-49 * 2 + 249) * 2 = 302, so mg
  // is 339.
  for (int k1 = 0; k1 < 6; ++k1) {
    if (!ours[k1]) continue;
    int vm = mg_part(SameSide[k1][k1]) * ours[k1], ve = eg_part(SameSide[k1][k1]) * ours[k1];
    for (int k2 = 0; k2 < k1; ++k2) {
      vm += mg_part(SameSide[k1][k2]) * ours[k2] + mg_part(OppositeSide[k1][k2]) * theirs[k2];
      ve += eg_part(SameSide[k1][k2]) * ours[k2] + eg_part(OppositeSide[k1][k2]) * theirs[k2];
    }
    mg += vm * ours[k1];
    eg += ve * ours[k1];
  }
}

bool has_only_king(const Board& b, Color c) { return b.piece_count(make_piece(c, AllKinds)) == 1; }
int pawn_count(const Board& b, Color c) { return b.piece_count(make_piece(c, Pawn)); }

}  // namespace

// Linear between the limits: 3915 or less gives 0, 15258 or more gives 128, and 9586 gives 5671 *
// 128 / 11343 = 63, rounded down.
int game_phase(Value npm) {
  npm = std::clamp(npm, PhaseEndgameLimit, PhaseMidgameLimit);
  return (npm - PhaseEndgameLimit) * 128 / (PhaseMidgameLimit - PhaseEndgameLimit);
}

// The owner's table must be attached first. The pointer leads into that table, so a later probe
// whose key shares the low 13 bits overwrites the record.
MaterialRecord* probe_material(const Board& b, EvalOwner& owner) {
  const HashKey key = b.material_key();
  MaterialRecord* e = &owner.material_table[key & (MaterialTableEntries - 1)];
  if (e->key == key) return e;

  *e = MaterialRecord{};
  // Key, default factors and phase are set before any rule test, so that every early return leaves
  // a usable record.
  e->key = key;
  e->default_scale[White] = e->default_scale[Black] = ScaleNormal;
  e->phase = static_cast<std::int16_t>(game_phase(b.non_pawn_material()));

  if ((e->value_rule = EndgameRegistry::lookup_value(key))) return e;

  const Value npm_w = b.non_pawn_material(White), npm_b = b.non_pawn_material(Black);
  if (has_only_king(b, Black) && npm_w >= RookValueMg) {
    e->value_rule = &GenericEndgames::lone_king_mate[White];
    return e;
  }
  if (has_only_king(b, White) && npm_b >= RookValueMg) {
    e->value_rule = &GenericEndgames::lone_king_mate[Black];
    return e;
  }

  // Only the strong side gets the rule. When it gives no decision, scale_factor falls back to the
  // normal default set above.
  if (const EndgameBase<ScaleFactor>* rule = EndgameRegistry::lookup_scale(key)) {
    e->scale_rule[rule->strong_side] = rule;
    return e;
  }

  // These rules do not end the work: the default factors and the imbalance are still computed
  // below.
  for (Color c : {White, Black}) {
    const Color them = opposite(c);
    if (b.non_pawn_material(c) == BishopValueMg && pawn_count(b, c) >= 1)
      e->scale_rule[c] = &GenericEndgames::bishop_pawns[c];
    else if (!pawn_count(b, c) && b.non_pawn_material(c) == QueenValueMg &&
             b.piece_count(make_piece(them, Rook)) == 1 && pawn_count(b, them) >= 1)
      e->scale_rule[c] = &GenericEndgames::queen_vs_rook_pawns[c];
  }

  if (npm_w + npm_b == 0 && b.pieces(Pawn)) {
    if (!pawn_count(b, Black)) {
      e->scale_rule[White] = &GenericEndgames::pawns_vs_king[White];
    } else if (!pawn_count(b, White)) {
      e->scale_rule[Black] = &GenericEndgames::pawns_vs_king[Black];
    } else if (pawn_count(b, White) == 1 && pawn_count(b, Black) == 1) {
      e->scale_rule[White] = &GenericEndgames::pawn_vs_pawn[White];
      e->scale_rule[Black] = &GenericEndgames::pawn_vs_pawn[Black];
    }
  }

  // Without pawns, a side only a minor piece ahead can rarely win.
  for (Color c : {White, Black}) {
    const Value ours = b.non_pawn_material(c), theirs = b.non_pawn_material(opposite(c));
    // Asked for only when no rule decides. In a pawnless rook against rook the difference is 0 and
    // the opponent has more than a bishop, so both sides get 14.
    if (!pawn_count(b, c) && ours - theirs <= BishopValueMg)
      e->default_scale[c] = ours < RookValueMg ? ScaleDraw : theirs <= BishopValueMg ? 4 : 14;
  }

  int counts[2][6];
  for (Color c : {White, Black}) {
    // Slot 0 is a flag, 1 for two or more bishops whatever their square colours; the other slots
    // are true counts.
    counts[c][0] = b.piece_count(make_piece(c, Bishop)) > 1;
    for (PieceKind k = Pawn; k <= Queen; ++k) counts[c][k] = b.piece_count(make_piece(c, k));
  }
  int white_mg, white_eg, black_mg, black_eg;
  imbalance_of(counts[White], counts[Black], white_mg, white_eg);
  imbalance_of(counts[Black], counts[White], black_mg, black_eg);
  // Subtracting before dividing rounds once, toward zero, so swapping the colours exactly negates
  // the result: 339 gives 21 and -339 gives -21.
  e->imbalance = make_score((white_mg - black_mg) / 16, (white_eg - black_eg) / 16);
  return e;
}
