// Which Syzygy tablebase files exist under "SyzygyPath": one record per
// material signature and file kind, found by material key. Files are mapped
// only when a probe first needs them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "board/types.h"
#include "tablebases/pairs_data.h"

struct TbTable {
  std::atomic<bool> ready{false};    // the file has been looked at
  std::atomic<bool> damaged{false};  // a probe met data it could not decode
  const std::uint8_t* base = nullptr;
  const std::uint8_t* value_map = nullptr;  // DTZ records only
  std::uint64_t mapping_length = 0;
  HashKey key = 0;   // first side white
  HashKey key2 = 0;  // colours swapped
  int piece_count = 0;
  bool has_pawns = false;
  bool has_unique_pieces = false;
  std::uint8_t pawn_count[2] = {0, 0};  // leading colour first
  std::string file_name;                // without extension, e.g. "KRPvKR"
  std::string path;                     // of the mapped file, for messages
  TbPairsData pairs[2][4];              // [stored side][leading-pawn file]; DTZ uses side 0
};

namespace Tablebases {

// The largest number of pieces (kings included) of a found WDL table; 0 if none.
extern int max_pieces;

// Rebuilds the registry from a list of directories separated by
// Platform::PathListSeparator (":", ";" on Windows; "<empty>" or an empty
// text loads none) and writes "info string Found N tablebases".
void init(const std::string& paths);

// The WDL and DTZ records of a material key, or null.
struct Entry {
  TbTable* wdl;
  TbTable* dtz;
};
Entry find(HashKey material_key);

// The directories the last init was given.
const std::string& paths();

// Number of WDL tables found by the last init.
int table_count();

// The full path of a file in the configured directories, or empty.
std::string find_in_paths(const std::string& name);

enum class FileKind { Wdl, Dtz };

// Maps the record's file on first use (thread-safe) and returns the table data
// after the magic, or null when the file is missing or damaged. A damaged file
// (wrong size or magic, a header that fails its checks, or data a probe could
// not decode) acts as missing and is named once in an "info string" line.
const std::uint8_t* map_table(TbTable& table, FileKind kind);

// Unmaps a record's file and marks it not looked at, so that the next probe
// maps and checks the file again; for tools that rewrite a file in place.
// Only while no probe runs.
void forget_mapping(TbTable& table);

// Called by a probe that met undecodable data: the table acts as missing from
// now on. Its mapping stays until the next init, as other probes may read it.
void mark_damaged(TbTable& table);

}  // namespace Tablebases
