// The kernels for Advanced SIMD (NEON), which every AArch64 processor has.
#include "evaluation/network/kernels_neon.h"

#include "evaluation/network/kernel_layers.h"

namespace Eval::NNUE {

namespace {

struct Neon : NeonVocabulary {
  static constexpr bool AddsBlocksIn32Bits = false;
  // Byte products widened to 16 bits and the four blocks added lane by lane,
  // then neighbouring lanes paired: each 16-bit lane then holds the eight
  // products the large weights were split off for, so it cannot overflow.
  // The last pairing widens to one 32-bit sum per output.
  static Vec dot16(Vec x0, Vec x1, Vec x2, Vec x3, Vec w0, Vec w1, Vec w2, Vec w3) {
    int16x8_t low = vmull_s8(vget_low_s8(bytes(x0)), vget_low_s8(bytes(w0)));
    low = vmlal_s8(low, vget_low_s8(bytes(x1)), vget_low_s8(bytes(w1)));
    low = vmlal_s8(low, vget_low_s8(bytes(x2)), vget_low_s8(bytes(w2)));
    low = vmlal_s8(low, vget_low_s8(bytes(x3)), vget_low_s8(bytes(w3)));
    int16x8_t high = vmull_high_s8(bytes(x0), bytes(w0));
    high = vmlal_high_s8(high, bytes(x1), bytes(w1));
    high = vmlal_high_s8(high, bytes(x2), bytes(w2));
    high = vmlal_high_s8(high, bytes(x3), bytes(w3));
    return vreinterpretq_s16_s32(vpaddlq_s16(vpaddq_s16(low, high)));
  }
};

}  // namespace

constinit const Kernels neon_kernels = layers_impl::kernels_for<Neon>("NEON");

}  // namespace Eval::NNUE
