// Which Syzygy tablebase files exist under "SyzygyPath": one record per
// material signature and file kind, found by material key. Files are mapped
// only when a probe first needs them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

enum class FileKind { Wdl, Dtz };

// The WDL and DTZ records of a material key, or null.
struct Entry {
  TbTable* wdl;
  TbTable* dtz;
};

// A file that cannot be used (its path, and what is wrong with it: "has a
// wrong size"); it then acts as missing. Told from whichever thread probed.
using DamageReport = std::function<void(const std::string& path, const std::string& problem)>;

// The tables found under one list of directories. Each engine has its own;
// it is rebuilt only while no search runs and read by all its workers.
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  // Rebuilds the registry from a list of directories separated by
  // Platform::PathListSeparator (":", ";" on Windows). Returns the number of
  // WDL tables found, or nothing for "<empty>" or an empty text (no search).
  std::optional<int> load(const std::string& paths);

  // Who hears of a damaged file; nobody until set.
  void on_damaged(DamageReport report) { report_damaged_ = std::move(report); }

  // The largest number of pieces (kings included) of a found WDL table; 0 if none.
  int max_pieces() const { return max_pieces_; }

  Entry find(HashKey material_key) const {
    for (std::size_t bucket = material_key & mask_;; ++bucket) {
      const Slot& e = slots_[bucket];
      if (!e.wdl) return {nullptr, nullptr};
      if (e.key == material_key) return {e.wdl, e.dtz};
    }
  }

  // The directories the last load was given.
  const std::string& paths() const { return paths_; }
  // Number of WDL tables found by the last load.
  int table_count() const { return static_cast<int>(wdl_tables_.size()); }
  // The full path of a file in the configured directories, or empty.
  std::string find_in_paths(const std::string& name) const;

  // Maps the record's file on first use (thread-safe) and returns the table
  // data after the magic, or null when the file is missing or damaged. A
  // damaged file (wrong size or magic, a header that fails its checks, or
  // data a probe could not decode) acts as missing and is reported once.
  const std::uint8_t* map_table(TbTable& table, FileKind kind);

  // Unmaps a record's file and marks it not looked at, so that the next probe
  // maps and checks the file again; for tools that rewrite a file in place.
  // Only while no probe runs.
  void forget_mapping(TbTable& table);

  // Called by a probe that met undecodable data: the table acts as missing
  // from now on. Its mapping stays until the next load, as other probes may read it.
  void mark_damaged(TbTable& table);

 private:
  struct Slot {
    HashKey key;
    TbTable* wdl;
    TbTable* dtz;
  };
  void insert(HashKey key, TbTable* wdl, TbTable* dtz);
  void build_slots();
  void add_material(const std::vector<PieceKind>& pieces);
  void unmap_all();
  const std::uint8_t* map_file(TbTable& table, const std::string& path, FileKind kind);
  void report(const std::string& path, const std::string& problem) const {
    if (report_damaged_) report_damaged_(path, problem);
  }

  std::string paths_;
  int max_pieces_ = 0;
  // Records never move once made: the slots point at them.
  std::deque<TbTable> wdl_tables_, dtz_tables_;
  // Open addressing by material key, sized for the tables found: at least
  // twice as many buckets as keys, plus whatever the walks run past the last
  // home bucket, and always one empty entry at the end that stops every walk.
  std::vector<Slot> slots_ = std::vector<Slot>(1);
  HashKey mask_ = 0;
  std::mutex map_mutex_[2];  // first mappings of WDL and of DTZ records
  DamageReport report_damaged_;
};

}  // namespace Tablebases
