// The decoding data of one stored side and leading-pawn file of a table.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

struct TbPairsData {
  std::uint8_t flags = 0;
  std::uint8_t max_symbol_length = 0;
  std::uint8_t min_symbol_length = 0;  // the value itself for single-value tables
  std::uint32_t block_count = 0;
  std::uint64_t block_size = 0;
  std::uint64_t span = 0;
  const std::uint8_t* lowest_symbols = nullptr;  // 16-bit little-endian, one per length
  const std::uint8_t* pair_tree = nullptr;       // 3 bytes per symbol
  const std::uint8_t* block_lengths = nullptr;   // 16-bit little-endian
  std::uint32_t block_length_count = 0;
  const std::uint8_t* sparse_index = nullptr;  // 6 bytes per entry
  std::uint64_t sparse_index_count = 0;
  const std::uint8_t* data = nullptr;
  const std::uint8_t* data_end = nullptr;  // end of this record's compressed blocks
  std::vector<std::uint64_t> bases;
  std::vector<std::uint8_t> symbol_lengths;
  Piece pieces[7] = {};
  std::uint64_t group_multipliers[8] = {};
  int group_lengths[8] = {};
  std::uint16_t value_map_index[4] = {};
  std::uint16_t value_map_size[4] = {};
};

enum TbFlag : std::uint8_t {
  FlagBlackToMove = 1,
  FlagMapped = 2,
  FlagWinPlies = 4,
  FlagLossPlies = 8,
  FlagWide = 16,
  FlagSingleValue = 128
};
