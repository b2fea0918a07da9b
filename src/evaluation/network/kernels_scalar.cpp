// The scalar reference kernels: plain loops over the integer formulas, which
// every vector kernel must match bit for bit.
#include <cstdint>

#include "evaluation/network/kernels.h"
#include "evaluation/network/network.h"

namespace Eval::NNUE {

namespace {

// Works in place; empty lists leave `values` as they are. Each result is computed as an int and
// narrowed, so it wraps: 32767 + 1 becomes -32768, and taking the same row out again restores
// 32767. The order of the changes therefore cannot affect the final values.
void apply(const std::int16_t* weights, std::int16_t* values, const RowChanges& changes) {
  for (int i = 0; i < changes.removed.size; ++i) {
    const std::int16_t* w = weights + changes.removed.features[i] * HalfWidth;
    for (int j = 0; j < HalfWidth; ++j) values[j] = static_cast<std::int16_t>(values[j] - w[j]);
  }
  for (int i = 0; i < changes.added.size; ++i) {
    const std::int16_t* w = weights + changes.added.features[i] * HalfWidth;
    for (int j = 0; j < HalfWidth; ++j) values[j] = static_cast<std::int16_t>(values[j] + w[j]);
  }
}

void update_rows(const std::int16_t* weights, const std::int16_t* src, std::int16_t* first,
                 const RowChanges& changes, std::int16_t* second, const RowChanges& more) {
  for (int j = 0; j < HalfWidth; ++j) first[j] = src[j];
  apply(weights, first, changes);
  if (!second) return;
  // Starts from the finished `first`, not from `src`, so `more` lists only what differs between
  // the two targets.
  for (int j = 0; j < HalfWidth; ++j) second[j] = first[j];
  apply(weights, second, more);
}

// Exact sums in 32 bits, wrapping for weights and biases of any size.
template <int Inputs, int Outputs>
void affine_relu(const AffineTransform<Inputs, Outputs>& layer, const std::uint8_t* in,
                 std::uint8_t* out) {
  // Unsigned, because overflow of a signed sum would be undefined instead of wrapping.
  std::uint32_t sums[Outputs];
  for (int r = 0; r < Outputs; ++r) sums[r] = static_cast<std::uint32_t>(layer.biases[r]);
  // Inputs are stored in blocks of four, each block holding four weights for every output. With 32
  // outputs, input 5 and output 2 meet at 1 * 128 + 2 * 4 + 1 = 137.
  for (int c = 0; c < Inputs; ++c)
    for (int r = 0; r < Outputs; ++r)
      sums[r] += static_cast<std::uint32_t>(in[c] *
                                            layer.weights[(c / 4) * (4 * Outputs) + r * 4 + c % 4]);
  std::int32_t exact[Outputs];
  for (int r = 0; r < Outputs; ++r) exact[r] = static_cast<std::int32_t>(sums[r]);
  // Has to come before the shift: the split-off weights are zero in the blocked array, so until
  // now the sums lack their share.
  add_wide_weights(layer.wide, layer.wide_count, in, exact);
  for (int r = 0; r < Outputs; ++r) {
    // The shift divides by 64 rounding down: 1000 gives 15, -1 gives -1 and is clipped to 0, and
    // 8192 gives 128 and is clipped to 127.
    const std::int32_t v = exact[r] >> 6;
    out[r] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 127 ? 127 : v);
  }
}

void hidden_layers(const NetworkLayers& layers, const std::int16_t* us, const std::int16_t* them,
                   std::uint8_t* out) {
  std::uint8_t input[Hidden1Inputs], hidden1[Hidden1Outputs];
  // `us` fills the first half and `them` the second, the order the weights expect. Clipping
  // precedes the narrowing to a byte, which would otherwise turn 300 into 44.
  for (int j = 0; j < HalfWidth; ++j) {
    input[j] = static_cast<std::uint8_t>(us[j] < 0 ? 0 : us[j] > 127 ? 127 : us[j]);
    input[HalfWidth + j] = static_cast<std::uint8_t>(them[j] < 0     ? 0
                                                     : them[j] > 127 ? 127
                                                                     : them[j]);
  }
  affine_relu(layers.hidden1, input, hidden1);
  affine_relu(layers.hidden2, hidden1, out);
}

}  // namespace

// Filled at compile time, so initialisers in other files can already call through it.
constinit const Kernels scalar_kernels = {"scalar", &update_rows, &hidden_layers};

}  // namespace Eval::NNUE
