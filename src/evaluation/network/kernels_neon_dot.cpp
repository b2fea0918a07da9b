// The NEON kernels with the 8-bit dot-product instructions (sdot); this file
// alone is built with them, and its kernels run only where the system reports
// them.
#include "evaluation/network/kernel_layers.h"
#include "evaluation/network/kernels_neon.h"

namespace Eval::NNUE {

namespace {

struct NeonDot : NeonVocabulary {
  // Four products of a block straight into each 32-bit lane, wrapping,
  // never saturating.
  static constexpr bool AddsBlocksIn32Bits = true;
  static Vec zero() { return vdupq_n_s16(0); }
  static Vec add_block(Vec acc, Vec x, Vec w) {
    return vreinterpretq_s16_s32(vdotq_s32(vreinterpretq_s32_s16(acc), bytes(x), bytes(w)));
  }
};

}  // namespace

constinit const Kernels neon_dot_kernels = layers_impl::kernels_for<NeonDot>("NEONDot");

}  // namespace Eval::NNUE
