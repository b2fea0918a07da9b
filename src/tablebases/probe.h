// Probing the tablebases for a position: win/draw/loss resolved through the
// captures the tables leave to the prober.
#pragma once

#include "board/board.h"
#include "tablebases/decoding.h"

namespace Tablebases {

// The WDL class for the side to move (-2..2); status TbFailed when a table
// needed is missing, TbZeroingBestMove when a capture (or pawn move) decides.
int probe_wdl(Registry& tables, Board& board, TbProbeStatus& status);

// Plies to the next capture or pawn move, positive when the side to move wins
// and negative when it loses, 100 more for cursed wins and blessed losses;
// 0 for draws and failures.
int probe_dtz(Registry& tables, Board& board, TbProbeStatus& status);

// The DTZ of a zeroing move by the WDL class of the position it reaches, seen
// from the side that made it.
int dtz_of_zeroing_move(int wdl);

}  // namespace Tablebases
