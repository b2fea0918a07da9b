// The vocabulary the two NEON kernel sets share: loads, stores, the
// accumulator arithmetic and the clipping. Each set's file includes it and
// gets its own copy (an anonymous namespace), built with that file's flags.
#pragma once

#include <arm_neon.h>

#include <cstdint>

namespace Eval::NNUE {

namespace {

struct NeonVocabulary {
  // One register type throughout; each operation views its lanes as it needs.
  using Vec = int16x8_t;
  static constexpr int Bytes = 16;
  static Vec load(const void* p) {
    return vreinterpretq_s16_u8(vld1q_u8(static_cast<const std::uint8_t*>(p)));
  }
  static void store(void* p, Vec v) {
    vst1q_u8(static_cast<std::uint8_t*>(p), vreinterpretq_u8_s16(v));
  }
  static Vec add16(Vec a, Vec b) { return vaddq_s16(a, b); }
  static Vec sub16(Vec a, Vec b) { return vsubq_s16(a, b); }
  static Vec add32(Vec a, Vec b) {
    return vreinterpretq_s16_s32(vaddq_s32(vreinterpretq_s32_s16(a), vreinterpretq_s32_s16(b)));
  }
  // Narrowing with unsigned saturation clips below at 0; the minimum at 127.
  static Vec clip_bytes(Vec a, Vec b) {
    const uint8x16_t packed = vqmovun_high_s16(vqmovun_s16(a), b);
    return vreinterpretq_s16_u8(vminq_u8(packed, vdupq_n_u8(127)));
  }
  static Vec broadcast4(const std::uint8_t* p) {
    std::uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return vreinterpretq_s16_u32(vdupq_n_u32(v));
  }
  // The clipped inputs are at most 127, so signed bytes hold them unchanged.
  static int8x16_t bytes(Vec v) { return vreinterpretq_s8_s16(v); }
};

}  // namespace

}  // namespace Eval::NNUE
