// The kernels for SSSE3, the instruction set every build may assume.
#include <tmmintrin.h>

#include <cstdint>

#include "evaluation/network/kernel_layers.h"

namespace Eval::NNUE {

namespace {

struct Ssse3 {
  using Vec = __m128i;
  static constexpr int Bytes = 16;
  static Vec load(const void* p) { return _mm_load_si128(static_cast<const Vec*>(p)); }
  static void store(void* p, Vec v) { _mm_store_si128(static_cast<Vec*>(p), v); }
  static Vec add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
  static Vec clip_bytes(Vec a, Vec b) {
    const Vec zero = _mm_setzero_si128(), top = _mm_set1_epi16(127);
    return _mm_packus_epi16(_mm_min_epi16(_mm_max_epi16(a, zero), top),
                            _mm_min_epi16(_mm_max_epi16(b, zero), top));
  }
  static Vec broadcast4(const std::uint8_t* p) {
    std::int32_t v;
    __builtin_memcpy(&v, p, 4);
    return _mm_set1_epi32(v);
  }
  static constexpr bool AddsBlocksIn32Bits = false;
  // Pair products in 16-bit lanes, four blocks added with saturation (exact:
  // the large weights were split off at load), widened to 32 bits.
  static Vec dot16(Vec x0, Vec x1, Vec x2, Vec x3, Vec w0, Vec w1, Vec w2, Vec w3) {
    const Vec a = _mm_adds_epi16(_mm_maddubs_epi16(x0, w0), _mm_maddubs_epi16(x1, w1));
    const Vec b = _mm_adds_epi16(_mm_maddubs_epi16(x2, w2), _mm_maddubs_epi16(x3, w3));
    return _mm_madd_epi16(_mm_adds_epi16(a, b), _mm_set1_epi16(1));
  }
};

}  // namespace

constinit const Kernels ssse3_kernels = layers_impl::kernels_for<Ssse3>("SSSE3");

}  // namespace Eval::NNUE
