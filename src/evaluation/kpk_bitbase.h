// Win/draw for every king-and-pawn-versus-king position with the pawn on files
// a to d and the pawn's side as White, built by retrograde passes at start-up.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace KpkBitbase {

constexpr int Size = 2 * 24 * 64 * 64;  // side to move x pawn squares x kings

// Builds the table; returns the number of passes made (the last changes nothing).
int init();

// Squares already normalised: strong side White, pawn on files a to d.
bool probe(Square white_king, Square pawn, Square black_king, Color side_to_move);

// Number of won positions, for checking the construction.
int count_wins();

}  // namespace KpkBitbase
