#include "evaluation/network/inference.h"

#include <algorithm>
#include <cstring>

#include "evaluation/network/network.h"

#if defined(__SSSE3__)
#include <tmmintrin.h>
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

void add_row(std::int16_t* acc, int feature) {
  const std::int16_t* w = row(feature);
  for (int i = 0; i < HalfWidth; ++i) acc[i] = static_cast<std::int16_t>(acc[i] + w[i]);
}
void subtract_row(std::int16_t* acc, int feature) {
  const std::int16_t* w = row(feature);
  for (int i = 0; i < HalfWidth; ++i) acc[i] = static_cast<std::int16_t>(acc[i] - w[i]);
}

void collect(const DirtyPieces& d, Color p, Square king, FeatureList& removed, FeatureList& added) {
  for (int i = 0; i < d.count; ++i) {
    if (kind_of(d.piece[i]) == King) continue;
    if (d.from[i] != NoSquare) removed.add(feature_index(p, king, d.piece[i], d.from[i]));
    if (d.to[i] != NoSquare) added.add(feature_index(p, king, d.piece[i], d.to[i]));
  }
}

void rebuild(const Board& b, Color p, BoardState& st) {
  std::int16_t* acc = st.accumulator.values[p];
  std::memcpy(acc, transformer->biases, sizeof(transformer->biases));
  const Square king = b.king_square(p);
  for (Bitboard pieces = b.occupancy() & ~b.pieces(King); pieces;) {
    const Square s = pop_lowest(pieces);
    add_row(acc, feature_index(p, king, b.piece_at(s), s));
  }
  st.accumulator.status[p] = Ready;
}

template <int Inputs, int Outputs>
void affine_reference(const AffineTransform<Inputs, Outputs>& layer, const std::uint8_t* in,
                      std::int32_t* out) {
  for (int r = 0; r < Outputs; ++r) {
    out[r] = layer.biases[r];
    for (int c = 0; c < Inputs; ++c) out[r] += in[c] * layer.weights[layer.blocked_index(r, c)];
  }
  for (int k = 0; k < layer.wide_count; ++k)
    out[layer.wide[k].output] += in[layer.wide[k].input] * layer.wide[k].weight;
}

// Sixteen inputs at a time: pair products into 16-bit lanes, four blocks added
// with saturation (exact, since the large weights were split off), then
// widened to 32 bits.
template <int Inputs, int Outputs>
void affine(const AffineTransform<Inputs, Outputs>& layer, const std::uint8_t* in,
            std::int32_t* out) {
#if defined(__SSSE3__)
  static_assert(Inputs % 16 == 0 && Outputs % 4 == 0);
  const __m128i ones = _mm_set1_epi16(1);
  for (int g = 0; g < Outputs / 4; ++g) {
    __m128i sum32 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer.biases + 4 * g));
    for (int i = 0; i < Inputs; i += 16) {
      __m128i sum16 = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        const int block = i / 4 + k;
        std::int32_t four;
        std::memcpy(&four, in + 4 * block, 4);
        const __m128i x = _mm_set1_epi32(four);
        const __m128i w = _mm_load_si128(
            reinterpret_cast<const __m128i*>(layer.weights + block * 4 * Outputs + 16 * g));
        sum16 = _mm_adds_epi16(sum16, _mm_maddubs_epi16(x, w));
      }
      sum32 = _mm_add_epi32(sum32, _mm_madd_epi16(sum16, ones));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), sum32);
  }
  for (int k = 0; k < layer.wide_count; ++k)
    out[layer.wide[k].output] += in[layer.wide[k].input] * layer.wide[k].weight;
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
  for (int c = 0; c < Hidden2Outputs; ++c) sum += in[c] * layers->output_weights[c];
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

      std::int16_t* acc = next->accumulator.values[p];
      std::memcpy(acc, st->accumulator.values[p], sizeof(st->accumulator.values[p]));
      for (int i = 0; i < removed0.size; ++i) subtract_row(acc, removed0.features[i]);
      for (int i = 0; i < added0.size; ++i) add_row(acc, added0.features[i]);
      next->accumulator.status[p] = Ready;
      if (next != cur) {
        std::int16_t* target = cur->accumulator.values[p];
        std::memcpy(target, acc, sizeof(cur->accumulator.values[p]));
        for (int i = 0; i < removed1.size; ++i) subtract_row(target, removed1.features[i]);
        for (int i = 0; i < added1.size; ++i) add_row(target, added1.features[i]);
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
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < HalfWidth; ++i)
      out[half * HalfWidth + i] =
          static_cast<std::uint8_t>(std::clamp<int>(acc.values[perspectives[half]][i], 0, 127));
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
