/*
 * Solves king and pawn against king by judging each position from those its moves lead to, then
 * keeps one bit per position. decode settles what the position alone decides, classify settles the
 * rest from the successors, and init repeats classify until a pass changes nothing. They share the
 * numbering of index_of, which decode reverses, so the two must change together. Lookups find no
 * wins until init has run.
 */
#include "evaluation/kpk_bitbase.h"

#include <vector>

#include "board/bitboard.h"

namespace KpkBitbase {
namespace {

std::uint32_t bits[Size / 32];

// For example, kings on 5 and 10, stm 1 and a pawn on file 2, rank 4 (both from 0) give 5 + 640 +
// 4096 + 16384 + 65536 = 86661.
int index_of(Color stm, Square white_king, Square black_king, Square pawn) {
  return white_king + 64 * black_king + 4096 * stm + 8192 * file_of(pawn) +
         32768 * (6 - rank_of(pawn));
}

// Each result has its own bit, so classify can OR successors together; Invalid is 0 and drops out.
enum Result : std::uint8_t { Invalid = 0, Unknown = 1, Draw = 2, Win = 4 };

struct Entry {
  Color stm;
  Square white_king, black_king, pawn;
  std::uint8_t result;
};

Entry decode(int i) {
  Entry e;
  e.white_king = i & 63;
  e.black_king = (i >> 6) & 63;
  e.stm = static_cast<Color>((i >> 12) & 1);
  e.pawn = make_square((i >> 13) & 3, 6 - ((i >> 15) & 7));
  const Square front = e.pawn + North;
  const Bitboard black_steps = EmptyBoardAttacks[King][e.black_king];
  const Bitboard white_steps = EmptyBoardAttacks[King][e.white_king];

  // Legality goes first because the later tests assume it: with White to move, Black's king cannot
  // already stand attacked by the pawn.
  if (DistanceTable[e.white_king][e.black_king] <= 1 || e.white_king == e.pawn ||
      e.black_king == e.pawn ||
      (e.stm == White && (PawnAttackTable[White][e.pawn] & SquareBit[e.black_king])))
    e.result = Invalid;
  else if (e.stm == White && rank_of(e.pawn) == 6 && e.white_king != front &&
           (DistanceTable[e.black_king][front] > 1 || DistanceTable[e.white_king][front] == 1))
    e.result = Win;  // the pawn promotes safely
  else if (e.stm == Black && (!(black_steps & ~(white_steps | PawnAttackTable[White][e.pawn])) ||
                              (black_steps & SquareBit[e.pawn] & ~white_steps)))
    e.result = Draw;  // stalemate, or the pawn falls
  else
    e.result = Unknown;
  return e;
}

std::uint8_t classify(const Entry& e, const std::vector<Entry>& db) {
  const std::uint8_t good = e.stm == White ? Win : Draw;
  const std::uint8_t bad = e.stm == White ? Draw : Win;
  std::uint8_t r = Invalid;
  Bitboard steps = EmptyBoardAttacks[King][e.stm == White ? e.white_king : e.black_king];
  while (steps) {
    const Square to = pop_lowest(steps);
    r |= e.stm == White ? db[index_of(Black, to, e.black_king, e.pawn)].result
                        : db[index_of(White, e.white_king, to, e.pawn)].result;
  }
  if (e.stm == White) {
    // From rank 6 a push would promote, which decode has judged. A push onto a king reaches an
    // Invalid entry and adds nothing, but the double step must test the square it jumps over.
    if (rank_of(e.pawn) < 6)
      r |= db[index_of(Black, e.white_king, e.black_king, e.pawn + North)].result;
    if (rank_of(e.pawn) == 1 && e.pawn + North != e.white_king && e.pawn + North != e.black_king)
      r |= db[index_of(Black, e.white_king, e.black_king, e.pawn + 2 * North)].result;
  }
  // One good successor is enough, while a bad result needs every legal one settled. With Unknown
  // and Draw (r = 3) Black gets Draw but White stays Unknown.
  return (r & good) ? good : (r & Unknown) ? static_cast<std::uint8_t>(Unknown) : bad;
}

}  // namespace

int init() {
  std::vector<Entry> db(Size);
  for (int i = 0; i < Size; ++i) db[i] = decode(i);

  int passes = 0;
  for (bool changed = true; changed; ++passes) {
    changed = false;
    // Results are written in place, so later entries of the same pass already use them. An entry
    // is settled at most once, so the loop ends.
    for (int i = 0; i < Size; ++i)
      if (db[i].result == Unknown && (db[i].result = classify(db[i], db)) != Unknown)
        changed = true;
  }

  for (std::uint32_t& word : bits) word = 0;
  // Entries still Unknown have no forced win and, like Draw and Invalid, get no bit.
  for (int i = 0; i < Size; ++i)
    if (db[i].result == Win) bits[i / 32] |= 1u << (i % 32);
  return passes;
}

bool probe(Square white_king, Square pawn, Square black_king, Color side_to_move) {
  const int i = index_of(side_to_move, white_king, black_king, pawn);
  return bits[i / 32] & (1u << (i % 32));
}

int count_wins() {
  int n = 0;
  for (std::uint32_t word : bits) n += __builtin_popcount(word);
  return n;
}

}  // namespace KpkBitbase
