// The vector layers written once over a small vocabulary `V` that each
// instruction-set file maps onto its intrinsics. Each file instantiates these
// templates with its own `V` in an anonymous namespace, so no code built for
// one instruction set can be shared with (or picked by the linker for) another.
// Nothing here calls an inline function from outside this header.
#pragma once

#include <cstdint>

#include "evaluation/network/kernels.h"
#include "evaluation/network/network.h"

namespace Eval::NNUE::layers_impl {

template <typename V>
using Vec = typename V::Vec;

template <typename V>
constexpr int Lanes16 = V::Bytes / 2;

template <typename V, int TileRegisters>
inline void apply_changes(const std::int16_t* all_weights, Vec<V>* acc, const RowChanges& changes,
                          int tile_start) {
  const std::int16_t* weights = all_weights + tile_start;
  for (int i = 0; i < changes.removed.size; ++i) {
    const std::int16_t* w = weights + changes.removed.features[i] * HalfWidth;
    for (int k = 0; k < TileRegisters; ++k) acc[k] = V::sub16(acc[k], V::load(w + k * Lanes16<V>));
  }
  for (int i = 0; i < changes.added.size; ++i) {
    const std::int16_t* w = weights + changes.added.features[i] * HalfWidth;
    for (int k = 0; k < TileRegisters; ++k) acc[k] = V::add16(acc[k], V::load(w + k * Lanes16<V>));
  }
}

// A tile of eight registers at a time: old values, every change, one store
// per target, so each weight row segment is read once.
template <typename V>
void update_rows(const std::int16_t* weights, const std::int16_t* src, std::int16_t* first,
                 const RowChanges& changes, std::int16_t* second, const RowChanges& more) {
  constexpr int TileRegisters = 8, TileWidth = TileRegisters * Lanes16<V>;
  static_assert(HalfWidth % TileWidth == 0);
  for (int t = 0; t < HalfWidth; t += TileWidth) {
    Vec<V> acc[TileRegisters];
    for (int k = 0; k < TileRegisters; ++k) acc[k] = V::load(src + t + k * Lanes16<V>);
    apply_changes<V, TileRegisters>(weights, acc, changes, t);
    for (int k = 0; k < TileRegisters; ++k) V::store(first + t + k * Lanes16<V>, acc[k]);
    if (!second) continue;
    apply_changes<V, TileRegisters>(weights, acc, more, t);
    for (int k = 0; k < TileRegisters; ++k) V::store(second + t + k * Lanes16<V>, acc[k]);
  }
}

template <typename V>
inline void clip(const std::int16_t* values, std::uint8_t* out) {
  for (int i = 0; i < HalfWidth; i += V::Bytes)
    V::store(out + i, V::clip_bytes(V::load(values + i), V::load(values + i + Lanes16<V>)));
}

// Sixteen inputs at a time against the blocked weights (4 inputs x all
// outputs per block); a register holds the 32-bit sums of Bytes / 4 outputs.
template <typename V, int Inputs, int Outputs>
inline void affine_relu(const AffineTransform<Inputs, Outputs>& layer, const std::uint8_t* in,
                        std::uint8_t* out) {
  constexpr int Registers = Outputs * 4 / V::Bytes, Block = 4 * Outputs;
  static_assert(Inputs % 16 == 0 && Registers * V::Bytes == Outputs * 4);
  Vec<V> sums[Registers];
  for (int g = 0; g < Registers; ++g) sums[g] = V::load(layer.biases + g * V::Bytes / 4);
  if constexpr (V::AddsBlocksIn32Bits) {
    // Each block's products go straight into 32-bit lanes, so the four blocks
    // of a group of sixteen inputs get sums of their own: four times as many
    // independent chains, and no additions until the end.
    Vec<V> more[3][Registers];
    for (auto& set : more)
      for (Vec<V>& v : set) v = V::zero();
    for (int i = 0; i < Inputs; i += 16) {
      const std::int8_t* w = layer.weights + i * Outputs;
      const Vec<V> x0 = V::broadcast4(in + i), x1 = V::broadcast4(in + i + 4);
      const Vec<V> x2 = V::broadcast4(in + i + 8), x3 = V::broadcast4(in + i + 12);
      for (int g = 0; g < Registers; ++g) {
        const std::int8_t* wg = w + g * V::Bytes;
        sums[g] = V::add_block(sums[g], x0, V::load(wg));
        more[0][g] = V::add_block(more[0][g], x1, V::load(wg + Block));
        more[1][g] = V::add_block(more[1][g], x2, V::load(wg + 2 * Block));
        more[2][g] = V::add_block(more[2][g], x3, V::load(wg + 3 * Block));
      }
    }
    for (int g = 0; g < Registers; ++g)
      sums[g] = V::add32(V::add32(sums[g], more[0][g]), V::add32(more[1][g], more[2][g]));
  } else {
    for (int i = 0; i < Inputs; i += 16) {
      const Vec<V> x0 = V::broadcast4(in + i), x1 = V::broadcast4(in + i + 4);
      const Vec<V> x2 = V::broadcast4(in + i + 8), x3 = V::broadcast4(in + i + 12);
      const std::int8_t* w = layer.weights + i * Outputs;
      for (int g = 0; g < Registers; ++g) {
        const std::int8_t* wg = w + g * V::Bytes;
        sums[g] = V::add32(sums[g], V::dot16(x0, x1, x2, x3, V::load(wg), V::load(wg + Block),
                                             V::load(wg + 2 * Block), V::load(wg + 3 * Block)));
      }
    }
  }
  alignas(64) std::int32_t s[Outputs];
  for (int g = 0; g < Registers; ++g) V::store(s + g * V::Bytes / 4, sums[g]);
  add_wide_weights(layer.wide, layer.wide_count, in, s);
  for (int r = 0; r < Outputs; ++r) {
    const std::int32_t v = s[r] >> 6;
    out[r] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 127 ? 127 : v);
  }
}

template <typename V>
void hidden_layers(const NetworkLayers& layers, const std::int16_t* us, const std::int16_t* them,
                   std::uint8_t* out) {
  alignas(64) std::uint8_t input[Hidden1Inputs];
  alignas(64) std::uint8_t hidden1[Hidden1Outputs];
  clip<V>(us, input);
  clip<V>(them, input + HalfWidth);
  affine_relu<V>(layers.hidden1, input, hidden1);
  affine_relu<V>(layers.hidden2, hidden1, out);
}

template <typename V>
constexpr Kernels kernels_for(const char* name) {
  return {name, &update_rows<V>, &hidden_layers<V>};
}

}  // namespace Eval::NNUE::layers_impl
