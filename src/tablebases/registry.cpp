#include "tablebases/registry.h"

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/platform.h"
#include "board/zobrist.h"
#include "tablebases/decoding.h"
#include "tablebases/encoding.h"

namespace Tablebases {

namespace {

// The material key of a signature given as piece kinds per side.
HashKey material_key(const std::vector<PieceKind>& first, const std::vector<PieceKind>& second,
                     Color first_color) {
  // The count stands in for the square: two white rooks XOR in that piece's entries 0 and 1. Piece
  // order therefore does not matter, and find only matches keys built this way.
  int counts[16] = {};
  for (PieceKind k : first) ++counts[make_piece(first_color, k)];
  for (PieceKind k : second) ++counts[make_piece(opposite(first_color), k)];
  HashKey key = 0;
  for (Piece pc = 0; pc < 16; ++pc)
    for (int n = 0; n < counts[pc]; ++n) key ^= Zobrist.piece_square[pc][n];
  return key;
}

constexpr std::uint8_t WdlMagic[4] = {0x71, 0xE8, 0x23, 0x5D};
constexpr std::uint8_t DtzMagic[4] = {0xD7, 0x66, 0x0C, 0xA5};

}  // namespace

Registry::~Registry() { unmap_all(); }

void Registry::insert(HashKey key, TbTable* wdl, TbTable* dtz) {
  Slot carried{key, wdl, dtz};
  std::size_t home = key & mask_;
  // Robin Hood: an entry nearer its home yields its place to one further away.
  for (std::size_t bucket = home;; ++bucket) {
    if (bucket + 1 >= slots_.size()) slots_.push_back({});
    Slot& e = slots_[bucket];
    if (!e.wdl || e.key == carried.key) {
      e = carried;
      return;
    }
    const std::size_t other_home = e.key & mask_;
    if (other_home > home) {
      std::swap(e, carried);
      home = other_home;
    }
  }
}

void Registry::build_slots() {
  std::size_t buckets = 16;
  while (buckets < 4 * wdl_tables_.size()) buckets *= 2;  // two keys a table
  slots_.assign(buckets + 1, Slot{});
  mask_ = buckets - 1;
  for (std::size_t i = 0; i < wdl_tables_.size(); ++i) {
    insert(wdl_tables_[i].key, &wdl_tables_[i], &dtz_tables_[i]);
    insert(wdl_tables_[i].key2, &wdl_tables_[i], &dtz_tables_[i]);
  }
}

void Registry::add_material(const std::vector<PieceKind>& pieces) {
  // The second king starts the second side.
  std::vector<PieceKind> first, second;
  bool in_second = false;
  std::string name;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && pieces[i] == King) {
      in_second = true;
      name += 'v';
    }
    name += PieceLetters[pieces[i]];
    (in_second ? second : first).push_back(pieces[i]);
  }
  if (find_in_paths(name + ".rtbw").empty()) return;

  max_pieces_ = std::max(max_pieces_, static_cast<int>(pieces.size()));
  TbTable& wdl = wdl_tables_.emplace_back();
  wdl.file_name = name;
  wdl.key = material_key(first, second, White);
  wdl.key2 = material_key(first, second, Black);
  wdl.piece_count = static_cast<int>(pieces.size());
  int kinds[2][8] = {};
  for (PieceKind k : first) ++kinds[0][k];
  for (PieceKind k : second) ++kinds[1][k];
  wdl.has_pawns = kinds[0][Pawn] || kinds[1][Pawn];
  for (int side = 0; side < 2; ++side)
    for (PieceKind k = Pawn; k < King; ++k) wdl.has_unique_pieces |= kinds[side][k] == 1;
  // The leading colour: white unless black has pawns and white fewer or none.
  const bool white_leads = !kinds[1][Pawn] || (kinds[0][Pawn] && kinds[1][Pawn] >= kinds[0][Pawn]);
  wdl.pawn_count[0] = static_cast<std::uint8_t>(white_leads ? kinds[0][Pawn] : kinds[1][Pawn]);
  wdl.pawn_count[1] = static_cast<std::uint8_t>(white_leads ? kinds[1][Pawn] : kinds[0][Pawn]);

  // The registry is built once all are found; wdl_tables[i] goes with dtz_tables[i].
  TbTable& dtz = dtz_tables_.emplace_back();
  dtz.file_name = wdl.file_name;
  dtz.key = wdl.key;
  dtz.key2 = wdl.key2;
  dtz.piece_count = wdl.piece_count;
  dtz.has_pawns = wdl.has_pawns;
  dtz.has_unique_pieces = wdl.has_unique_pieces;
  dtz.pawn_count[0] = wdl.pawn_count[0];
  dtz.pawn_count[1] = wdl.pawn_count[1];
}

void Registry::unmap_all() {
  for (auto* tables : {&wdl_tables_, &dtz_tables_})
    for (TbTable& t : *tables)
      if (t.base) Platform::unmap_file(t.base - 4, t.mapping_length);
  wdl_tables_.clear();
  dtz_tables_.clear();
}

std::string Registry::find_in_paths(const std::string& name) const {
  std::istringstream dirs(paths_);
  for (std::string dir; std::getline(dirs, dir, Platform::PathListSeparator);) {
    if (dir.empty()) continue;
    const std::string path = dir + "/" + name;
    // Opening a FIFO of a table's name would wait for a writer for ever.
    if (Platform::is_other_than_a_file(path)) {
      report(path, "is not a regular file");
      continue;
    }
    if (std::ifstream(path, std::ios::binary)) return path;
  }
  return {};
}

std::optional<int> Registry::load(const std::string& paths) {
  unmap_all();
  slots_.assign(1, Slot{});
  mask_ = 0;
  max_pieces_ = 0;
  paths_ = paths;
  if (paths.empty() || paths == "<empty>") return std::nullopt;

  // Every signature of three to seven pieces, the stronger (or equal) side first.
  for (PieceKind p1 = Pawn; p1 <= Queen; ++p1) {
    add_material({King, p1, King});
    for (PieceKind p2 = Pawn; p2 <= p1; ++p2) {
      add_material({King, p1, p2, King});
      add_material({King, p1, King, p2});
      for (PieceKind p3 = Pawn; p3 <= Queen; ++p3) add_material({King, p1, p2, King, p3});
      for (PieceKind p3 = Pawn; p3 <= p2; ++p3) {
        add_material({King, p1, p2, p3, King});
        for (PieceKind p4 = Pawn; p4 <= p3; ++p4) {
          add_material({King, p1, p2, p3, p4, King});
          for (PieceKind p5 = Pawn; p5 <= p4; ++p5) add_material({King, p1, p2, p3, p4, p5, King});
          for (PieceKind p5 = Pawn; p5 <= Queen; ++p5)
            add_material({King, p1, p2, p3, p4, King, p5});
        }
        for (PieceKind p4 = Pawn; p4 <= Queen; ++p4) {
          add_material({King, p1, p2, p3, King, p4});
          for (PieceKind p5 = Pawn; p5 <= p4; ++p5) add_material({King, p1, p2, p3, King, p4, p5});
        }
      }
      for (PieceKind p3 = Pawn; p3 <= p1; ++p3)
        for (PieceKind p4 = Pawn; p4 <= (p3 == p1 ? p2 : p3); ++p4)
          add_material({King, p1, p2, King, p3, p4});
    }
  }
  build_slots();
  return table_count();
}

// Maps a whole file read-only; null if it cannot be opened, or (reported) if
// its size, mapping or magic is wrong.
const std::uint8_t* Registry::map_file(TbTable& table, const std::string& path, FileKind kind) {
  const Platform::FileMapping file = Platform::map_file(path);
  if (!file.opened) return nullptr;
  const std::uint64_t size = file.size;
  if (size % 64 != 16) {
    Platform::unmap_file(file.data, size);
    report(path, "has a wrong size");
    return nullptr;
  }
  if (!file.data) {
    report(path, "could not be mapped");
    return nullptr;
  }
  const std::uint8_t* bytes = file.data;
  const std::uint8_t* magic = kind == FileKind::Wdl ? WdlMagic : DtzMagic;
  if (std::memcmp(bytes, magic, 4) != 0) {
    Platform::unmap_file(bytes, size);
    report(path, "has a wrong magic");
    return nullptr;
  }
  table.mapping_length = size;
  return bytes + 4;
}

const std::uint8_t* Registry::map_table(TbTable& table, FileKind kind) {
  if (table.ready.load(std::memory_order_acquire))
    return table.damaged.load(std::memory_order_relaxed) ? nullptr : table.base;
  std::lock_guard<std::mutex> guard(map_mutex_[kind == FileKind::Dtz]);
  if (table.ready.load(std::memory_order_relaxed))
    return table.damaged.load(std::memory_order_relaxed) ? nullptr : table.base;
  // Whichever colour holds the first side's pieces, the file carries the signature's name.
  table.path = find_in_paths(table.file_name + (kind == FileKind::Wdl ? ".rtbw" : ".rtbz"));
  if (!table.path.empty()) table.base = map_file(table, table.path, kind);
  if (table.base && !parse_table(table, kind, table.base, table.base - 4 + table.mapping_length)) {
    Platform::unmap_file(table.base - 4, table.mapping_length);
    table.base = nullptr;
    report(table.path, "fails its checks");
  }
  table.ready.store(true, std::memory_order_release);
  return table.base;
}

void Registry::forget_mapping(TbTable& table) {
  if (table.base) Platform::unmap_file(table.base - 4, table.mapping_length);
  table.base = nullptr;
  table.mapping_length = 0;
  table.damaged = false;
  table.ready = false;
}

void Registry::mark_damaged(TbTable& table) {
  if (!table.damaged.exchange(true)) report(table.path, "holds undecodable data");
}

}  // namespace Tablebases
