#include "evaluation/network/inference.h"

#include <algorithm>

#include "evaluation/network/network.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Eval::NNUE {

namespace {

// [perspective][piece code]: own pieces from 1, the opponent's from 65.
// clang-format off
constexpr int FeatureBase[2][16] = {
  {0, 1, 129, 257, 385, 513, 641, 0, 0, 65, 193, 321, 449, 577, 705, 0},
  {0, 65, 193, 321, 449, 577, 705, 0, 0, 1, 129, 257, 385, 513, 641, 0}};
// clang-format on

constexpr int MaxFeatures = 30;  // non-king pieces with at most 16 a side

struct FeatureList {
  int size = 0;
  int features[MaxFeatures];
  void add(int f) { features[size++] = f; }
};

const std::int16_t* row(int feature) { return transformer->weights + feature * HalfWidth; }

// Biases and sums of a network with extreme weights can leave 32 bits; they
// wrap, as the vector additions do, rather than being undefined.
inline std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// dst = src - removed rows + added rows, in 16-bit wrapping arithmetic, one
// tile of the accumulator at a time so that each value is loaded and stored once.
void apply_rows(std::int16_t* dst, const std::int16_t* src, const FeatureList& removed,
                const FeatureList& added) {
#if defined(__SSE2__)
  constexpr int TileRegisters = 8, TileWidth = TileRegisters * 8;
  static_assert(HalfWidth % TileWidth == 0);
  for (int t = 0; t < HalfWidth; t += TileWidth) {
    __m128i acc[TileRegisters];
    for (int k = 0; k < TileRegisters; ++k)
      acc[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(src + t) + k);
    for (int i = 0; i < removed.size; ++i) {
      const auto* w = reinterpret_cast<const __m128i*>(row(removed.features[i]) + t);
      for (int k = 0; k < TileRegisters; ++k) acc[k] = _mm_sub_epi16(acc[k], _mm_load_si128(w + k));
    }
    for (int i = 0; i < added.size; ++i) {
      const auto* w = reinterpret_cast<const __m128i*>(row(added.features[i]) + t);
      for (int k = 0; k < TileRegisters; ++k) acc[k] = _mm_add_epi16(acc[k], _mm_load_si128(w + k));
    }
    for (int k = 0; k < TileRegisters; ++k)
      _mm_store_si128(reinterpret_cast<__m128i*>(dst + t) + k, acc[k]);
  }
#else
  for (int j = 0; j < HalfWidth; ++j) {
    int v = src[j];
    for (int i = 0; i < removed.size; ++i) v -= row(removed.features[i])[j];
    for (int i = 0; i < added.size; ++i) v += row(added.features[i])[j];
    dst[j] = static_cast<std::int16_t>(v);
  }
#endif
}

void collect(const DirtyPieces& d, Color p, Square king, FeatureList& removed, FeatureList& added) {
  for (int i = 0; i < d.count; ++i) {
    if (kind_of(d.piece[i]) == King) continue;
    if (d.from[i] != NoSquare) removed.add(feature_index(p, king, d.piece[i], d.from[i]));
    if (d.to[i] != NoSquare) added.add(feature_index(p, king, d.piece[i], d.to[i]));
  }
}

void rebuild(const Board& b, Color p, BoardState& st) {
  const Square king = b.king_square(p);
  FeatureList active, none;
  for (Bitboard pieces = b.occupancy() & ~b.pieces(King); pieces;) {
    const Square s = pop_lowest(pieces);
    active.add(feature_index(p, king, b.piece_at(s), s));
  }
  apply_rows(st.accumulator.values[p], transformer->biases, none, active);
  st.accumulator.status[p] = Ready;
}

template <int Inputs, int Outputs>
void affine_reference(const AffineTransform<Inputs, Outputs>& layer, const std::uint8_t* in,
                      std::int32_t* out) {
  for (int r = 0; r < Outputs; ++r) {
    out[r] = layer.biases[r];
    for (int c = 0; c < Inputs; ++c)
      out[r] = wrapping_add(out[r], in[c] * layer.weights[layer.blocked_index(r, c)]);
  }
  for (int k = 0; k < layer.wide_count; ++k)
    out[layer.wide[k].output] =
        wrapping_add(out[layer.wide[k].output], in[layer.wide[k].input] * layer.wide[k].weight);
}

// Sixteen inputs at a time: pair products into 16-bit lanes, four blocks added
// (exact in any order, since the large weights were split off), then widened
// to 32 bits. All outputs are kept in registers, so each input group is
// broadcast once.
template <int Inputs, int Outputs>
void affine(const AffineTransform<Inputs, Outputs>& layer, const std::uint8_t* in,
            std::int32_t* out) {
#if defined(__SSSE3__)
  static_assert(Inputs % 16 == 0 && Outputs % 4 == 0);
  constexpr int Groups = Outputs / 4;
  const __m128i ones = _mm_set1_epi16(1);
  __m128i sums[Groups];
  for (int g = 0; g < Groups; ++g)
    sums[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(layer.biases + 4 * g));
  for (int i = 0; i < Inputs; i += 16) {
    const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i x0 = _mm_shuffle_epi32(chunk, 0x00), x1 = _mm_shuffle_epi32(chunk, 0x55);
    const __m128i x2 = _mm_shuffle_epi32(chunk, 0xAA), x3 = _mm_shuffle_epi32(chunk, 0xFF);
    const auto* w = reinterpret_cast<const __m128i*>(layer.weights + i * Outputs);
    for (int g = 0; g < Groups; ++g) {
      const __m128i a = _mm_adds_epi16(_mm_maddubs_epi16(x0, _mm_load_si128(w + g)),
                                       _mm_maddubs_epi16(x1, _mm_load_si128(w + Groups + g)));
      const __m128i b = _mm_adds_epi16(_mm_maddubs_epi16(x2, _mm_load_si128(w + 2 * Groups + g)),
                                       _mm_maddubs_epi16(x3, _mm_load_si128(w + 3 * Groups + g)));
      sums[g] = _mm_add_epi32(sums[g], _mm_madd_epi16(_mm_adds_epi16(a, b), ones));
    }
  }
  for (int g = 0; g < Groups; ++g)
    _mm_store_si128(reinterpret_cast<__m128i*>(out + 4 * g), sums[g]);
  for (int k = 0; k < layer.wide_count; ++k)
    out[layer.wide[k].output] =
        wrapping_add(out[layer.wide[k].output], in[layer.wide[k].input] * layer.wide[k].weight);
#else
  affine_reference(layer, in, out);
#endif
}

template <int N>
void clipped_relu(const std::int32_t* in, std::uint8_t* out) {
  for (int i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(in[i] >> 6, 0, 127));
}

Value output_layer(const std::uint8_t* in) {
  std::int32_t sum = layers->output_bias;
  for (int c = 0; c < Hidden2Outputs; ++c)
    sum = wrapping_add(sum, in[c] * layers->output_weights[c]);
  return sum / 16;
}

}  // namespace

int feature_index(Color p, Square own_king, Piece pc, Square s) {
  const int flip = p == White ? 0 : 63;
  return 641 * (own_king ^ flip) + (s ^ flip) + FeatureBase[p][pc];
}

void update_accumulator(const Board& b, Color p) {
  BoardState* cur = b.state();
  if (cur->accumulator.status[p] == Ready) return;

  if (cur->accumulator.status[p] == Pending) {
    // Walk back to a computed state while replaying is cheaper than a rebuild;
    // a move of this side's king changes every feature, so it stops the walk.
    int budget = count_bits(b.occupancy()) - 2;
    const Piece king = make_piece(p, King);
    BoardState* st = cur;
    BoardState* next = nullptr;
    bool walk_ok = true;
    while (st->accumulator.status[p] == Pending) {
      budget -= st->dirty.count + 1;
      if (st->dirty.piece[0] == king || budget < 0) {
        walk_ok = false;
        break;
      }
      next = st;
      st = st->previous;
    }
    if (walk_ok && st->accumulator.status[p] == Ready) {
      const Square ksq = b.king_square(p);
      FeatureList removed0, added0, removed1, added1;
      collect(next->dirty, p, ksq, removed0, added0);
      for (BoardState* s = cur; s != next; s = s->previous)
        collect(s->dirty, p, ksq, removed1, added1);

      apply_rows(next->accumulator.values[p], st->accumulator.values[p], removed0, added0);
      next->accumulator.status[p] = Ready;
      if (next != cur) {
        apply_rows(cur->accumulator.values[p], next->accumulator.values[p], removed1, added1);
        cur->accumulator.status[p] = Ready;
      }
      return;
    }
  }
  rebuild(b, p, *cur);
}

void transform_features(const Board& b, std::uint8_t* out) {
  const InputAccumulator& acc = b.state()->accumulator;
  const Color perspectives[2] = {b.side_to_move(), opposite(b.side_to_move())};
  for (int half = 0; half < 2; ++half) {
    const std::int16_t* values = acc.values[perspectives[half]];
    std::uint8_t* target = out + half * HalfWidth;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(127);
    const auto* v = reinterpret_cast<const __m128i*>(values);
    for (int i = 0; i < HalfWidth / 16; ++i) {
      const __m128i lo = _mm_min_epi16(_mm_max_epi16(_mm_load_si128(v + 2 * i), zero), top);
      const __m128i hi = _mm_min_epi16(_mm_max_epi16(_mm_load_si128(v + 2 * i + 1), zero), top);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(target) + i, _mm_packus_epi16(lo, hi));
    }
#else
    for (int i = 0; i < HalfWidth; ++i)
      target[i] = static_cast<std::uint8_t>(std::clamp<int>(values[i], 0, 127));
#endif
  }
}

namespace {

template <bool Reference>
Value evaluate(const Board& b) {
  update_accumulator(b, White);
  update_accumulator(b, Black);
  alignas(64) std::uint8_t input[Hidden1Inputs];
  alignas(64) std::int32_t sums1[Hidden1Outputs], sums2[Hidden2Outputs];
  alignas(64) std::uint8_t hidden1[Hidden1Outputs], hidden2[Hidden2Outputs];
  transform_features(b, input);
  if constexpr (Reference) {
    affine_reference(layers->hidden1, input, sums1);
  } else {
    affine(layers->hidden1, input, sums1);
  }
  clipped_relu<Hidden1Outputs>(sums1, hidden1);
  if constexpr (Reference) {
    affine_reference(layers->hidden2, hidden1, sums2);
  } else {
    affine(layers->hidden2, hidden1, sums2);
  }
  clipped_relu<Hidden2Outputs>(sums2, hidden2);
  return output_layer(hidden2);
}

}  // namespace

Value network_value(const Board& b) { return evaluate<false>(b); }
Value network_value_reference(const Board& b) { return evaluate<true>(b); }

}  // namespace Eval::NNUE
