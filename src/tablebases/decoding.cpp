#include "tablebases/decoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "board/bitboard.h"
#include "tablebases/encoding.h"

namespace Tablebases {

namespace {

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint64_t be64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4);
}

// Pair tree entry: left in the low 12 bits, right in the high 12 (0xFFF: a leaf).
int tree_left(const TbPairsData& d, int s) {
  return d.pair_tree[3 * s] | (d.pair_tree[3 * s + 1] & 15) << 8;
}
int tree_right(const TbPairsData& d, int s) {
  return d.pair_tree[3 * s + 1] >> 4 | d.pair_tree[3 * s + 2] << 4;
}

const std::uint8_t* even(const std::uint8_t* p) {
  return p + (reinterpret_cast<std::uintptr_t>(p) & 1);
}

// The signature's pieces by code, white for the first side.
void material_counts(const TbTable& t, int counts[16]) {
  Color c = White;
  for (std::size_t i = 0; i < t.file_name.size(); ++i) {
    const char letter = t.file_name[i];
    if (letter == 'v') {
      c = Black;
      continue;
    }
    for (PieceKind k = Pawn; k <= King; ++k)
      if (PieceLetters[k] == letter) ++counts[make_piece(c, k)];
  }
}

// The stored piece order must be the signature's pieces, with the leading
// pawns (and those of the other colour, when both have pawns) in front: the
// index arithmetic relies on it.
bool valid_pieces(const TbTable& t, const TbPairsData& d, Piece lead) {
  int expected[16] = {}, found[16] = {};
  material_counts(t, expected);
  for (int i = 0; i < t.piece_count; ++i) {
    if (d.pieces[i] < 0 || d.pieces[i] > 15) return false;
    ++found[d.pieces[i]];
  }
  if (!std::equal(expected, expected + 16, found)) return false;
  if (!t.has_pawns) return true;
  if (kind_of(lead) != Pawn) return false;
  const int leading = expected[lead], other = t.pawn_count[1] ? expected[lead ^ 8] : 0;
  for (int i = 0; i < leading + other; ++i)
    if (d.pieces[i] != (i < leading ? lead : lead ^ 8)) return false;
  return true;
}

// Group lengths and multipliers; false when the order bytes or the groups do
// not describe a table the index arithmetic can address.
bool set_group_sizes(const TbTable& t, TbPairsData& d, const int order[2], int file) {
  int n = 0, first = t.has_pawns ? 0 : t.has_unique_pieces ? 3 : 2;
  d.group_lengths[0] = 1;
  for (int i = 1; i < t.piece_count; ++i) {
    if (--first > 0 || d.pieces[i] == d.pieces[i - 1])
      ++d.group_lengths[n];
    else
      d.group_lengths[++n] = 1;
  }
  d.group_lengths[++n] = 0;  // n groups
  for (int g = 0; g < n; ++g)
    if (d.group_lengths[g] > 5) return false;  // ChooseTable's rows
  const bool pp = t.has_pawns && t.pawn_count[1];
  if (order[0] >= n || (pp && (order[1] >= n || order[1] == order[0]))) return false;
  int next = pp ? 2 : 1;
  int free_squares = 64 - d.group_lengths[0] - (pp ? d.group_lengths[1] : 0);
  std::uint64_t m = 1;
  for (int k = 0; next < n || k == order[0] || k == order[1]; ++k) {
    if (k == order[0]) {
      d.group_multipliers[0] = m;
      m *= t.has_pawns           ? PawnLeadCount[d.group_lengths[0]][file]
           : t.has_unique_pieces ? 31332
                                 : 462;
    } else if (k == order[1]) {
      d.group_multipliers[1] = m;
      m *= ChooseTable[d.group_lengths[1]][48 - d.group_lengths[0]];
    } else {
      d.group_multipliers[next] = m;
      m *= ChooseTable[d.group_lengths[next]][free_squares];
      free_squares -= d.group_lengths[next++];
    }
  }
  d.group_multipliers[n] = m;
  return true;
}

// Null when the header would reach past `end` or describes a code that could
// decode outside its tables. Every field is checked before a shift or an
// offset is computed from it.
const std::uint8_t* read_pairs_header(TbPairsData& d, const std::uint8_t* data,
                                      const std::uint8_t* end, FileKind kind) {
  if (end - data < 2) return nullptr;
  d.flags = *data++;
  if (d.flags & FlagSingleValue) {
    d.min_symbol_length = *data++;
    return kind == FileKind::Wdl && d.min_symbol_length > 4 ? nullptr : data;
  }
  if (end - data < 9) return nullptr;
  const int block_shift = data[0], span_shift = data[1], padding = data[2];
  d.block_count = le32(data + 3);
  d.max_symbol_length = data[7];
  d.min_symbol_length = data[8];
  const int lengths = d.max_symbol_length - d.min_symbol_length + 1;
  // A block holds at least the 8 bytes read first; a span of at most 2^24
  // keeps the offset arithmetic of a lookup within an int.
  if (block_shift < 3 || block_shift > 40 || span_shift > 24 || d.block_count == 0 || lengths < 1 ||
      d.min_symbol_length < 1 || d.max_symbol_length > 32)
    return nullptr;
  // The table size is the multiplier after the last group.
  std::uint64_t table_size = 0;
  for (int i = 0; i < 8; ++i)
    if (!d.group_lengths[i]) {
      table_size = d.group_multipliers[i];
      break;
    }
  d.block_size = 1ULL << block_shift;
  d.span = 1ULL << span_shift;
  d.sparse_index_count = (table_size + d.span - 1) / d.span;
  const std::uint64_t block_lengths = std::uint64_t{d.block_count} + padding;
  if (block_lengths > UINT32_MAX) return nullptr;
  d.block_length_count = static_cast<std::uint32_t>(block_lengths);
  d.lowest_symbols = data + 9;
  if (end - data < 9 + 2 * lengths + 2) return nullptr;
  d.bases.assign(static_cast<std::size_t>(lengths), 0);
  for (int i = lengths - 2; i >= 0; --i)
    d.bases[i] =
        (d.bases[i + 1] + le16(d.lowest_symbols + 2 * i) - le16(d.lowest_symbols + 2 * (i + 1))) /
        2;
  for (int i = 0; i < lengths; ++i) d.bases[i] <<= 64 - i - d.min_symbol_length;

  data += 9 + 2 * lengths;
  const int symbols = le16(data);
  data += 2;
  d.pair_tree = data;
  if (end - data < 3 * symbols + (symbols & 1)) return nullptr;

  // Every window that decodes to a code of length len lies between bases[len]
  // and the smallest base of a shorter length: its symbol must exist.
  std::uint64_t below = ~0ULL;  // largest window still reaching this length
  bool reachable = true;
  for (int len = 0; len < lengths; ++len) {
    if (reachable && below >= d.bases[len]) {
      const std::uint64_t highest = ((below - d.bases[len]) >> (64 - len - d.min_symbol_length)) +
                                    le16(d.lowest_symbols + 2 * len);
      if (highest >= static_cast<std::uint64_t>(symbols)) return nullptr;
    }
    if (d.bases[len] == 0)
      reachable = false;
    else
      below = std::min(below, d.bases[len] - 1);
  }

  // Symbol lengths, depth first without recursion; a pair that refers to a
  // missing symbol or to one of its own ancestors (a cycle) is rejected, and
  // lengths must fit 8 bits.
  d.symbol_lengths.assign(static_cast<std::size_t>(symbols), 0);
  enum : std::uint8_t { Unvisited, Open, Done };
  std::vector<std::uint8_t> state(static_cast<std::size_t>(symbols), Unvisited);
  std::vector<int> path;
  for (int root = 0; root < symbols; ++root) {
    if (state[root] != Unvisited) continue;
    path.push_back(root);
    state[root] = Open;
    while (!path.empty()) {
      const int s = path.back();
      if (tree_right(d, s) == 0xFFF) {  // a leaf: its left is the stored value
        if (kind == FileKind::Wdl && tree_left(d, s) > 4) return nullptr;
        state[s] = Done;
        path.pop_back();
        continue;
      }
      const int left = tree_left(d, s), right = tree_right(d, s);
      if (left >= symbols || right >= symbols || state[left] == Open || state[right] == Open)
        return nullptr;
      if (state[left] == Unvisited || state[right] == Unvisited) {
        const int child = state[left] == Unvisited ? left : right;
        state[child] = Open;
        path.push_back(child);
        continue;
      }
      const int length = d.symbol_lengths[left] + d.symbol_lengths[right] + 1;
      if (length > 255) return nullptr;
      d.symbol_lengths[s] = static_cast<std::uint8_t>(length);
      state[s] = Done;
      path.pop_back();
    }
  }
  return data + 3 * symbols + (symbols & 1);
}

}  // namespace

bool parse_table(TbTable& t, FileKind kind, const std::uint8_t* data, const std::uint8_t* end) {
  // Everything the header points at must lie inside the mapping, and every
  // count, length and index it gives must be one the lookups can use: a
  // damaged file is treated as missing rather than read out of bounds.
  auto fits = [&](const std::uint8_t* p, std::uint64_t n) {
    return p <= end && n <= static_cast<std::uint64_t>(end - p);
  };
  const int sides = kind == FileKind::Wdl && t.key != t.key2 ? 2 : 1;
  const int files = t.has_pawns ? 4 : 1;
  const bool pp = t.has_pawns && t.pawn_count[1];
  if (!fits(data, 1)) return false;
  ++data;  // table flags: the record already knows them

  for (int f = 0; f < files; ++f) {
    if (!fits(data, 1 + pp + t.piece_count)) return false;
    for (int side = 0; side < sides; ++side) t.pairs[side][f] = TbPairsData{};
    const int order[2][2] = {{data[0] & 15, pp ? data[1] & 15 : 15},
                             {data[0] >> 4, pp ? data[1] >> 4 : 15}};
    data += 1 + pp;
    for (int k = 0; k < t.piece_count; ++k, ++data)
      for (int side = 0; side < sides; ++side)
        t.pairs[side][f].pieces[k] = side ? *data >> 4 : *data & 15;
    for (int side = 0; side < sides; ++side)
      if (!valid_pieces(t, t.pairs[side][f], t.pairs[0][0].pieces[0]) ||
          !set_group_sizes(t, t.pairs[side][f], order[side], f))
        return false;
  }
  data = even(data);

  for (int f = 0; f < files; ++f)
    for (int side = 0; side < sides; ++side)
      if (!(data = read_pairs_header(t.pairs[side][f], data, end, kind))) return false;

  if (kind == FileKind::Dtz) {
    const std::uint8_t* maps = data;
    t.value_map = maps;
    for (int f = 0; f < files; ++f) {
      TbPairsData& d = t.pairs[0][f];
      if (!(d.flags & FlagMapped)) continue;
      const bool wide = d.flags & FlagWide;
      if (wide) data = even(data);
      for (int i = 0; i < 4; ++i) {
        if (!fits(data, wide ? 2 : 1)) return false;
        const int count = wide ? le16(data) : *data;
        const std::uint64_t index = static_cast<std::uint64_t>(data - maps) / (wide ? 2 : 1) + 1;
        if (!fits(data, (wide ? 2 : 1) * (1 + std::uint64_t(count))) || index + count > 0xFFFF)
          return false;
        d.value_map_index[i] = static_cast<std::uint16_t>(index);
        d.value_map_size[i] = static_cast<std::uint16_t>(count);
        data += (wide ? 2 : 1) * (1 + count);
      }
    }
    data = even(data);
  }

  for (int f = 0; f < files; ++f)
    for (int side = 0; side < sides; ++side) {
      t.pairs[side][f].sparse_index = data;
      if (!fits(data, 6 * t.pairs[side][f].sparse_index_count)) return false;
      data += 6 * t.pairs[side][f].sparse_index_count;
    }
  for (int f = 0; f < files; ++f)
    for (int side = 0; side < sides; ++side) {
      t.pairs[side][f].block_lengths = data;
      if (!fits(data, 2ULL * t.pairs[side][f].block_length_count)) return false;
      data += 2 * t.pairs[side][f].block_length_count;
    }
  for (int f = 0; f < files; ++f)
    for (int side = 0; side < sides; ++side) {
      TbPairsData& d = t.pairs[side][f];
      if (d.flags & FlagSingleValue) continue;
      const std::uint64_t misalignment = reinterpret_cast<std::uintptr_t>(data) & 63;
      if (misalignment && !fits(data, 64 - misalignment)) return false;
      if (misalignment) data += 64 - misalignment;
      d.data = data;
      // block_count * block_size may not fit 64 bits: compare by division.
      if (data > end || d.block_count > static_cast<std::uint64_t>(end - data) / d.block_size)
        return false;
      data += d.block_count * d.block_size;
      d.data_end = data;
    }
  return true;
}

int decode_value(const TbPairsData& d, std::uint64_t idx) {
  if (d.flags & FlagSingleValue) return d.min_symbol_length;

  // Block numbers come from the file: each one is checked before it is used.
  const std::uint64_t k = idx / d.span;
  if (k >= d.sparse_index_count) return -1;
  std::uint32_t block = le32(d.sparse_index + 6 * k);
  int offset = le16(d.sparse_index + 6 * k + 4);
  offset += static_cast<int>(idx % d.span) - static_cast<int>(d.span / 2);
  auto block_length = [&](std::uint32_t b) {
    return static_cast<int>(le16(d.block_lengths + 2 * b));
  };
  // An entry may name the block just past the last one and walk back from it.
  if (block >= d.block_length_count) return -1;
  while (offset < 0) {
    if (block == 0) return -1;
    offset += block_length(--block) + 1;
  }
  while (offset > block_length(block)) {
    offset -= block_length(block++) + 1;
    if (block >= d.block_length_count) return -1;
  }
  if (block >= d.block_count) return -1;

  const std::uint8_t* p = d.data + static_cast<std::uint64_t>(block) * d.block_size;
  std::uint64_t window = be64(p);
  p += 8;
  int bits = 64;
  int sym;
  while (true) {
    int len = 0;
    while (window < d.bases[len]) ++len;
    sym = static_cast<int>((window - d.bases[len]) >> (64 - len - d.min_symbol_length)) +
          le16(d.lowest_symbols + 2 * len);
    if (offset < d.symbol_lengths[sym] + 1) break;
    offset -= d.symbol_lengths[sym] + 1;
    len += d.min_symbol_length;
    window <<= len;
    bits -= len;
    if (bits <= 32) {
      bits += 32;
      // A damaged block may ask for more bits than it has: feed zeros at the end.
      if (p + 4 <= d.data_end) {
        window |= static_cast<std::uint64_t>(be32(p)) << (64 - bits);
        p += 4;
      }
    }
  }
  while (d.symbol_lengths[sym]) {
    const int left = tree_left(d, sym);
    if (offset < d.symbol_lengths[left] + 1) {
      sym = left;
    } else {
      offset -= d.symbol_lengths[left] + 1;
      sym = tree_right(d, sym);
    }
  }
  return tree_left(d, sym);
}

namespace {

int map_dtz_value(const TbTable& t, int file, int value, int wdl) {
  const TbPairsData& d = t.pairs[0][file];
  constexpr int WdlMap[5] = {1, 3, 0, 2, 0};
  if (d.flags & FlagMapped) {
    const int map = WdlMap[wdl + 2];
    if (value >= d.value_map_size[map]) return -1;
    const int index = d.value_map_index[map] + value;
    value = d.flags & FlagWide ? le16(t.value_map + 2 * index) : t.value_map[index];
  }
  if ((wdl == 2 && !(d.flags & FlagWinPlies)) || (wdl == -2 && !(d.flags & FlagLossPlies)) ||
      wdl == 1 || wdl == -1)
    value *= 2;
  return value + 1;
}

}  // namespace

int table_lookup(Registry& tables, FileKind kind, const Board& b, int wdl, TbProbeStatus& status) {
  if (count_bits(b.occupancy()) == 2) return 0;  // bare kings: a draw without a file
  const Entry e = tables.find(b.material_key());
  TbTable* t = kind == FileKind::Wdl ? e.wdl : e.dtz;
  if (!t || !tables.map_table(*t, kind)) {
    status = TbFailed;
    return 0;
  }

  const bool flip = (t->key == t->key2 && b.side_to_move() == Black) || b.material_key() != t->key;
  const int color_flip = flip ? 8 : 0, square_flip = flip ? 56 : 0;
  const int stm = flip ^ (b.side_to_move() == Black);

  Square squares[7];
  Piece pieces[7];
  int size = 0, lead_count = 0, file = 0;
  Bitboard lead = 0;
  if (t->has_pawns) {
    const Piece pc = t->pairs[0][0].pieces[0] ^ color_flip;
    lead = b.pieces(color_of(pc), Pawn);
    for (Bitboard bb = lead; bb;) {
      squares[size] = pop_lowest(bb) ^ square_flip;
      pieces[size++] = pc;
    }
    lead_count = size;
    std::swap(squares[0], *std::max_element(squares, squares + lead_count, [](Square a, Square c) {
                return PawnOrder[a] < PawnOrder[c];
              }));
    file = std::min(file_of(squares[0]), 7 - file_of(squares[0]));
  }

  if (kind == FileKind::Dtz) {
    const bool stored =
        (t->pairs[0][file].flags & FlagBlackToMove) == stm || (t->key == t->key2 && !t->has_pawns);
    if (!stored) {
      status = TbOtherSide;
      return 0;
    }
  }

  for (Bitboard bb = b.occupancy() ^ lead; bb;) {
    const Square s = pop_lowest(bb);
    squares[size] = s ^ square_flip;
    pieces[size++] = b.piece_at(s) ^ color_flip;
  }

  const TbPairsData& d = t->pairs[kind == FileKind::Wdl ? stm : 0][file];
  // The stored piece order, which compresses best.
  for (int i = lead_count; i < size - 1; ++i)
    for (int j = i + 1; j < size; ++j)
      if (d.pieces[i] == pieces[j]) {
        std::swap(pieces[i], pieces[j]);
        std::swap(squares[i], squares[j]);
        break;
      }

  if (file_of(squares[0]) > 3)
    for (int i = 0; i < size; ++i) squares[i] ^= 7;

  std::uint64_t idx;
  if (t->has_pawns) {
    idx = PawnLeadOrder[lead_count][squares[0]];
    std::stable_sort(squares + 1, squares + lead_count,
                     [](Square a, Square c) { return PawnOrder[a] < PawnOrder[c]; });
    for (int i = 1; i < lead_count; ++i) idx += ChooseTable[i][PawnOrder[squares[i]]];
  } else {
    if (rank_of(squares[0]) > 3)
      for (int i = 0; i < size; ++i) squares[i] ^= 56;
    // The first leading piece off the diagonal goes below it.
    for (int i = 0; i < d.group_lengths[0]; ++i) {
      const int off = rank_of(squares[i]) - file_of(squares[i]);
      if (!off) continue;
      if (off > 0)
        for (int j = i; j < size; ++j) squares[j] = ((squares[j] >> 3) | (squares[j] << 3)) & 63;
      break;
    }
    const Square s0 = squares[0], s1 = squares[1], s2 = squares[2];
    auto diagonal = [](Square s) { return rank_of(s) - file_of(s); };
    if (t->has_unique_pieces) {
      const int a1 = s1 > s0, a2 = (s2 > s0) + (s2 > s1);
      if (diagonal(s0))
        idx = (static_cast<std::uint64_t>(TriangleIndex[s0]) * 63 + s1 - a1) * 62 + s2 - a2;
      else if (diagonal(s1))
        idx = (378 + static_cast<std::uint64_t>(rank_of(s0)) * 28 + BelowDiagonalIndex[s1]) * 62 +
              s2 - a2;
      else if (diagonal(s2))
        idx = 30380 + rank_of(s0) * 196 + (rank_of(s1) - a1) * 28 + BelowDiagonalIndex[s2];
      else
        idx = 31164 + rank_of(s0) * 42 + (rank_of(s1) - a1) * 6 + rank_of(s2) - a2;
    } else {
      idx = KingPairIndex[TriangleIndex[s0]][s1];
    }
  }

  // The remaining groups, each as a combination of the squares still free.
  idx *= d.group_multipliers[0];
  Square* group = squares + d.group_lengths[0];
  bool remaining_pawns = t->has_pawns && t->pawn_count[1];
  for (int g = 1; d.group_lengths[g]; ++g) {
    std::stable_sort(group, group + d.group_lengths[g]);
    std::uint64_t n = 0;
    for (int i = 0; i < d.group_lengths[g]; ++i) {
      const int adjust =
          static_cast<int>(std::count_if(squares, group, [&](Square s) { return group[i] > s; }));
      n += ChooseTable[i + 1][group[i] - adjust - 8 * remaining_pawns];
    }
    remaining_pawns = false;
    idx += n * d.group_multipliers[g];
    group += d.group_lengths[g];
  }

  const int value = decode_value(d, idx);
  const int result =
      value < 0 || kind == FileKind::Wdl ? value : map_dtz_value(*t, file, value, wdl);
  if (result < 0) {  // damaged data: this probe fails and the table acts as missing
    tables.mark_damaged(*t);
    status = TbFailed;
    return 0;
  }
  return kind == FileKind::Wdl ? result - 2 : result;
}

}  // namespace Tablebases
