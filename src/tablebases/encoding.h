// The tables that map a tablebase position to its dense index: square
// numberings for the symmetry-reduced piece placements, binomial counts for
// groups of like pieces, and the orders of leading pawns.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace Tablebases {

extern int BelowDiagonalIndex[64];
extern int TriangleIndex[64];
extern int KingPairIndex[10][64];
extern std::uint64_t ChooseTable[6][64];
extern int PawnOrder[64];
extern int PawnLeadOrder[6][64];
extern int PawnLeadCount[6][4];

void init_encoding_tables();

}  // namespace Tablebases
