// Bitboards and the attack tables built once at start-up. The target processor
// has no population count or bit-extract instruction: counts use a 16-bit
// table and sliders use multiply-and-shift (magic) indexing.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr Bitboard FileABits = 0x0101010101010101ULL;
constexpr Bitboard FileHBits = 0x8080808080808080ULL;
constexpr Bitboard Rank1Bits = 0xFFULL;
constexpr Bitboard Rank8Bits = 0xFF00000000000000ULL;
constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;  // a1 is dark
constexpr Bitboard NotFileA = 0xFEFEFEFEFEFEFEFEULL;
constexpr Bitboard NotFileH = 0x7F7F7F7F7F7F7F7FULL;
constexpr Bitboard file_bits(int file) { return FileABits << file; }
constexpr Bitboard rank_bits(int rank) { return Rank1Bits << (8 * rank); }

struct MagicEntry {
  Bitboard mask;
  std::uint64_t multiplier;
  Bitboard* attacks;
  unsigned shift;

  unsigned index(Bitboard occupancy) const {
    return static_cast<unsigned>(((occupancy & mask) * multiplier) >> shift);
  }
};

extern std::uint8_t BitCount16[1 << 16];
extern Bitboard SquareBit[64];
extern std::uint8_t DistanceTable[64][64];
extern MagicEntry RookMagicSet[64];
extern MagicEntry BishopMagicSet[64];
extern Bitboard PawnAttackTable[2][64];
extern Bitboard EmptyBoardAttacks[8][64];
extern Bitboard LineThrough[64][64];

void init_bitboards();

// Always inlined: translation units built with POPCNT (the classical
// evaluator's second copy, the wide network kernels) must not leave an
// out-of-line copy with the instruction for the rest of the engine to call.
// Only x86-64 has processors without a bit count; elsewhere (AArch64's CNT)
// the compiler's builtin is the instruction.
[[gnu::always_inline]] inline int count_bits(Bitboard b) {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return __builtin_popcountll(b);  // builds for processors that have the instruction
#else
  return BitCount16[b & 0xFFFF] + BitCount16[(b >> 16) & 0xFFFF] + BitCount16[(b >> 32) & 0xFFFF] +
         BitCount16[b >> 48];
#endif
}

inline Square lowest_square(Bitboard b) { return __builtin_ctzll(b); }
inline Square highest_square(Bitboard b) { return 63 ^ __builtin_clzll(b); }
inline Square pop_lowest(Bitboard& b) {
  Square s = lowest_square(b);
  b &= b - 1;
  return s;
}
constexpr bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

template <SquareStep Step>
constexpr Bitboard shift(Bitboard b) {
  if constexpr (Step == North) return b << 8;
  if constexpr (Step == South) return b >> 8;
  if constexpr (Step == East) return (b & NotFileH) << 1;
  if constexpr (Step == West) return (b & NotFileA) >> 1;
  if constexpr (Step == NorthEast) return (b & NotFileH) << 9;
  if constexpr (Step == NorthWest) return (b & NotFileA) << 7;
  if constexpr (Step == SouthEast) return (b & NotFileH) >> 7;
  if constexpr (Step == SouthWest) return (b & NotFileA) >> 9;
}

inline Bitboard bishop_attacks(Square s, Bitboard occupancy) {
  const MagicEntry& m = BishopMagicSet[s];
  return m.attacks[m.index(occupancy)];
}
inline Bitboard rook_attacks(Square s, Bitboard occupancy) {
  const MagicEntry& m = RookMagicSet[s];
  return m.attacks[m.index(occupancy)];
}

// Knight and king ignore the occupancy; pawns go through PawnAttackTable.
template <PieceKind Kind>
inline Bitboard attacks_from(Square s, Bitboard occupancy) {
  if constexpr (Kind == Bishop) return bishop_attacks(s, occupancy);
  if constexpr (Kind == Rook) return rook_attacks(s, occupancy);
  if constexpr (Kind == Queen) return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
  if constexpr (Kind == Knight || Kind == King) return EmptyBoardAttacks[Kind][s];
}

inline Bitboard attacks_from(PieceKind kind, Square s, Bitboard occupancy) {
  switch (kind) {
    case Bishop:
      return bishop_attacks(s, occupancy);
    case Rook:
      return rook_attacks(s, occupancy);
    case Queen:
      return bishop_attacks(s, occupancy) | rook_attacks(s, occupancy);
    default:
      return EmptyBoardAttacks[kind][s];
  }
}

// --- Pawn geometry, seen from a colour ------------------------------------------

template <Color C>
constexpr Bitboard shift_forward(Bitboard b) {
  return C == White ? shift<North>(b) : shift<South>(b);
}
template <Color C>
constexpr Bitboard shift_backward(Bitboard b) {
  return C == White ? shift<South>(b) : shift<North>(b);
}
template <Color C>
constexpr Bitboard pawn_attacks(Bitboard pawns) {
  return C == White ? shift<NorthEast>(pawns) | shift<NorthWest>(pawns)
                    : shift<SouthEast>(pawns) | shift<SouthWest>(pawns);
}
template <Color C>
constexpr Bitboard pawn_double_attacks(Bitboard pawns) {
  return C == White ? shift<NorthEast>(pawns) & shift<NorthWest>(pawns)
                    : shift<SouthEast>(pawns) & shift<SouthWest>(pawns);
}
// Ranks strictly in front of `rank` for colour c.
constexpr Bitboard ranks_in_front(Color c, int rank) {
  return c == White ? (rank == 7 ? 0 : ~0ULL << 8 * (rank + 1)) : (1ULL << 8 * rank) - 1;
}
constexpr Bitboard adjacent_files(Square s) {
  return shift<East>(file_bits(file_of(s))) | shift<West>(file_bits(file_of(s)));
}
constexpr Bitboard forward_file(Color c, Square s) {
  return file_bits(file_of(s)) & ranks_in_front(c, rank_of(s));
}
// Where enemy pawns would stop or capture a pawn of colour c on s.
constexpr Bitboard passed_span(Color c, Square s) {
  const Bitboard f = forward_file(c, s);
  return f | shift<East>(f) | shift<West>(f);
}

// Squares strictly between two aligned squares; empty when they are not aligned.
inline Bitboard between_squares(Square s1, Square s2) {
  Bitboard b = LineThrough[s1][s2] & ((~0ULL << s1) ^ (~0ULL << s2));
  return b & (b - 1);
}

inline int distance(Square a, Square b) { return DistanceTable[a][b]; }

inline bool aligned(Square a, Square b, Square c) { return LineThrough[a][b] & SquareBit[c]; }
