/*
 * Fills the shared index tables in one pass, each step using the ones before it: the triangle
 * numbering feeds the king pairs, and the binomials and pawn order feed the leading-pawn offsets.
 * EmptyBoardAttacks must be ready first. The writes take no lock, so nothing may read the tables
 * during the call.
 */
#include "tablebases/encoding.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "board/bitboard.h"

namespace Tablebases {

int BelowDiagonalIndex[64];
int TriangleIndex[64];
int KingPairIndex[10][64];
std::uint64_t ChooseTable[6][64];
int PawnOrder[64];
int PawnLeadOrder[6][64];
int PawnLeadCount[6][4];

namespace {
bool on_diagonal(Square s) { return rank_of(s) == file_of(s); }
bool above_diagonal(Square s) { return rank_of(s) > file_of(s); }
}  // namespace

void init_encoding_tables() {
  int code = 0;
  for (Square s = SqA1; s <= SqH8; ++s)
    BelowDiagonalIndex[s] = rank_of(s) < file_of(s) ? code++ : 0;

  // The a1-d1-d4 triangle: squares below the diagonal first, then the diagonal.
  for (int& t : TriangleIndex) t = 0;
  constexpr Square Triangle[10] = {SqB1, SqC1, SqD1, SqC2, SqD2, SqD3, SqA1, SqB2, SqC3, SqD4};
  for (int t = 0; t < 10; ++t) TriangleIndex[Triangle[t]] = t;

  // Two kings, the first in the triangle; both on the diagonal come last.
  code = 0;
  std::vector<std::pair<int, Square>> both_diagonal;
  for (int t = 0; t < 10; ++t) {
    const Square s1 = Triangle[t];
    for (Square s2 = SqA1; s2 <= SqH8; ++s2) {
      KingPairIndex[t][s2] = 0;
      if (s1 == s2 || (EmptyBoardAttacks[King][s1] & SquareBit[s2])) continue;
      // Mirroring across the diagonal keeps the first king in place, so a second king above it
      // repeats one below.
      if (on_diagonal(s1) && above_diagonal(s2)) continue;
      if (on_diagonal(s1) && on_diagonal(s2))
        both_diagonal.emplace_back(t, s2);
      else
        KingPairIndex[t][s2] = code++;
    }
  }
  for (const auto& [t, s2] : both_diagonal) KingPairIndex[t][s2] = code++;

  for (auto& row : ChooseTable)
    for (std::uint64_t& c : row) c = 0;
  ChooseTable[0][0] = 1;
  // Pascal's rule needs column n - 1 finished first: ChooseTable[2][4] = 3 + 3 = 6. Entries with k
  // > n stay 0.
  for (int n = 1; n < 64; ++n)
    for (int k = 0; k <= std::min(5, n); ++k)
      ChooseTable[k][n] =
          (k > 0 ? ChooseTable[k - 1][n - 1] : 0) + (k < n ? ChooseTable[k][n - 1] : 0);

  // Nearer the edge file, and lower within a file, orders higher.
  int t = 47;
  for (int file = 0; file < 4; ++file)
    for (int rank = 1; rank <= 6; ++rank) {
      // a2 gets 47, h2 46, a3 45, and so on down to e7 with 0.
      PawnOrder[make_square(file, rank)] = t;
      PawnOrder[make_square(7 - file, rank)] = t - 1;
      t -= 2;
    }

  for (int count = 1; count <= 5; ++count)
    for (int file = 0; file < 4; ++file) {
      // Offsets restart on each file. For two pawns on the a-file, a2 starts at 0 and a3 at 47,
      // the number of squares ordered below a2.
      std::uint64_t idx = 0;
      for (int rank = 1; rank <= 6; ++rank) {
        const Square s = make_square(file, rank);
        PawnLeadOrder[count][s] = static_cast<int>(idx);
        idx += ChooseTable[count - 1][PawnOrder[s]];
      }
      PawnLeadCount[count][file] = static_cast<int>(idx);
    }
}

}  // namespace Tablebases
