// Reading values out of a mapped tablebase file: the header and tables, the
// canonical index of a position, and the Huffman-coded, pair-compressed blocks.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "tablebases/registry.h"

enum TbProbeStatus : int { TbOtherSide = -1, TbFailed = 0, TbSuccess = 1, TbZeroingBestMove = 2 };

namespace Tablebases {

// Fills the decoding data of a record from its data after the magic; false
// when any count, length, shift or offset read from the header could lead a
// lookup outside the mapping (the table then acts as missing).
bool parse_table(TbTable& table, FileKind kind, const std::uint8_t* data, const std::uint8_t* end);

// The stored value at an index, or -1 when the file's block data cannot be
// decoded (the caller then treats the table as damaged).
int decode_value(const TbPairsData& pairs, std::uint64_t index);

// The table's own answer for the position: a WDL class (-2..2) or, given the
// position's WDL class, a DTZ in plies. Sets the status on failure only.
int table_lookup(Registry& tables, FileKind kind, const Board& board, int wdl,
                 TbProbeStatus& status);

}  // namespace Tablebases
