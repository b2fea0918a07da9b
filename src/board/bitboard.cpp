/*
 * Fills the lookup tables that the inline functions of bitboard.h read, so init_bitboards has to
 * run before any of them is called. Each stage feeds the next: bit counts, square bits and
 * distances serve the magic search, and the finished magics then give the empty-board slider
 * attacks and the lines through two squares.
 */
#include "board/bitboard.h"

#include <cstdlib>

#include "base/rng.h"

std::uint8_t BitCount16[1 << 16];
Bitboard SquareBit[64];
std::uint8_t DistanceTable[64][64];
MagicEntry RookMagicSet[64];
MagicEntry BishopMagicSet[64];
Bitboard PawnAttackTable[2][64];
Bitboard EmptyBoardAttacks[8][64];
Bitboard LineThrough[64][64];

namespace {

// Shared by the 64 squares: each takes a slice of 2^n entries, n being the bits in its mask.
Bitboard RookAttackTable[102400];
Bitboard BishopAttackTable[5248];

// Every square along each ray up to and including the first occupied one. Used
// only to fill the magic tables.
Bitboard ray_attacks(const SquareStep (&directions)[4], Square s, Bitboard occupancy) {
  Bitboard result = 0;
  for (SquareStep d : directions) {
    for (Square cur = s;;) {
      Square next = cur + d;
      // A true step has distance 1, so a larger jump means the step wrapped round an edge: h4 + 9
      // is a6, seven files away.
      if (next < 0 || next > 63 || DistanceTable[cur][next] > 2) break;
      if (cur != s && (occupancy & SquareBit[cur])) break;
      result |= SquareBit[next];
      cur = next;
    }
  }
  return result;
}

void init_magics(const SquareStep (&directions)[4], MagicEntry* magics, Bitboard* table) {
  // Seeds by rank that find every multiplier quickly.
  constexpr std::uint64_t Seeds[8] = {728, 10316, 55013, 32803, 12281, 15100, 16645, 255};
  static Bitboard occupancy[4096], reference[4096];
  // Holds the attempt that last wrote each slot, so a failed multiplier needs no clearing of the
  // table.
  static int stamp[4096];
  for (int& e : stamp) e = 0;
  int attempt = 0;
  int previous_size = 0;

  for (Square s = SqA1; s <= SqH8; ++s) {
    MagicEntry& m = magics[s];
    // A piece on the last square of a ray cannot change the attacks, so it stays out of the mask.
    // From a1 a rook keeps a2-a7 and b1-g1: 12 bits, 4096 entries.
    Bitboard edges = ((Rank1Bits | Rank8Bits) & ~rank_bits(rank_of(s))) |
                     ((FileABits | FileHBits) & ~file_bits(file_of(s)));
    m.mask = ray_attacks(directions, s, 0) & ~edges;
    m.shift = 64 - count_bits(m.mask);
    m.attacks = s == SqA1 ? table : magics[s - 1].attacks + previous_size;

    int size = 0;
    Bitboard b = 0;
    do {
      occupancy[size] = b;
      reference[size] = ray_attacks(directions, s, b);
      ++size;
      // Steps through every subset of the mask and ends back at zero: mask 101 gives 000, 001,
      // 100, 101.
      b = (b - m.mask) & m.mask;
    } while (b);
    previous_size = size;

    XorShiftRng rng(Seeds[rank_of(s)]);
    for (int k = 0; k < size;) {
      do {
        m.multiplier = rng.sparse();
      } while (count_bits((m.multiplier * m.mask) >> 56) < 6);
      ++attempt;
      // Two occupancies may share a slot if their attacks agree. A real clash breaks out with k
      // below size, which sends the outer loop to another multiplier.
      for (k = 0; k < size; ++k) {
        unsigned idx = m.index(occupancy[k]);
        if (stamp[idx] < attempt) {
          stamp[idx] = attempt;
          m.attacks[idx] = reference[k];
        } else if (m.attacks[idx] != reference[k]) {
          break;
        }
      }
    }
  }
}

}  // namespace

void init_bitboards() {
  for (unsigned i = 0; i < (1u << 16); ++i)
    BitCount16[i] = static_cast<std::uint8_t>(__builtin_popcount(i));
  for (Square s = SqA1; s <= SqH8; ++s) SquareBit[s] = 1ULL << s;
  for (Square a = SqA1; a <= SqH8; ++a)
    for (Square b = SqA1; b <= SqH8; ++b) {
      int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
      DistanceTable[a][b] = static_cast<std::uint8_t>(df > dr ? df : dr);
    }

  constexpr SquareStep RookDirections[4] = {North, South, East, West};
  constexpr SquareStep BishopDirections[4] = {NorthEast, SouthEast, SouthWest, NorthWest};
  init_magics(RookDirections, RookMagicSet, RookAttackTable);
  init_magics(BishopDirections, BishopMagicSet, BishopAttackTable);

  for (Square s = SqA1; s <= SqH8; ++s) {
    Bitboard bit = SquareBit[s];
    // The masks clear captures that wrap: h2 shifted by 9 would land on a4.
    PawnAttackTable[White][s] =
        ((bit << 9) & 0xFEFEFEFEFEFEFE00ULL) | ((bit << 7) & 0x7F7F7F7F7F7F7F00ULL);
    PawnAttackTable[Black][s] =
        ((bit >> 9) & 0x007F7F7F7F7F7F7FULL) | ((bit >> 7) & 0x00FEFEFEFEFEFEFEULL);

    for (int step : {-9, -8, -7, -1, 1, 7, 8, 9}) {
      Square to = s + step;
      if (to >= 0 && to <= 63 && DistanceTable[s][to] <= 2)
        EmptyBoardAttacks[King][s] |= SquareBit[to];
    }
    for (int step : {-17, -15, -10, -6, 6, 10, 15, 17}) {
      Square to = s + step;
      if (to >= 0 && to <= 63 && DistanceTable[s][to] <= 2)
        EmptyBoardAttacks[Knight][s] |= SquareBit[to];
    }
    EmptyBoardAttacks[Bishop][s] = bishop_attacks(s, 0);
    EmptyBoardAttacks[Rook][s] = rook_attacks(s, 0);
    EmptyBoardAttacks[Queen][s] = EmptyBoardAttacks[Bishop][s] | EmptyBoardAttacks[Rook][s];

    // Pairs not on a common line keep zero, which between_squares and aligned rely on.
    for (PieceKind kind : {Bishop, Rook})
      for (Square t = SqA1; t <= SqH8; ++t)
        if (EmptyBoardAttacks[kind][s] & SquareBit[t])
          LineThrough[s][t] =
              (attacks_from(kind, s, 0) & attacks_from(kind, t, 0)) | SquareBit[s] | SquareBit[t];
  }
}
