// The kernels for AVX2; this file alone is built with -mavx2, and its kernels
// run only where the processor reports AVX2.
#include <immintrin.h>

#include <cstdint>

#include "evaluation/network/kernel_layers.h"

namespace Eval::NNUE {

namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr int Bytes = 32;
  static Vec load(const void* p) { return _mm256_load_si256(static_cast<const Vec*>(p)); }
  static void store(void* p, Vec v) { _mm256_store_si256(static_cast<Vec*>(p), v); }
  static Vec add16(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec sub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  static Vec add32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
  // The pack works within 128-bit halves; the permute restores input order.
  static Vec clip_bytes(Vec a, Vec b) {
    const Vec zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(127);
    const Vec packed = _mm256_packus_epi16(_mm256_min_epi16(_mm256_max_epi16(a, zero), top),
                                           _mm256_min_epi16(_mm256_max_epi16(b, zero), top));
    return _mm256_permute4x64_epi64(packed, 0xD8);
  }
  static Vec broadcast4(const std::uint8_t* p) {
    std::int32_t v;
    __builtin_memcpy(&v, p, 4);
    return _mm256_set1_epi32(v);
  }
  static constexpr bool AddsBlocksIn32Bits = false;
  static Vec dot16(Vec x0, Vec x1, Vec x2, Vec x3, Vec w0, Vec w1, Vec w2, Vec w3) {
    const Vec a = _mm256_adds_epi16(_mm256_maddubs_epi16(x0, w0), _mm256_maddubs_epi16(x1, w1));
    const Vec b = _mm256_adds_epi16(_mm256_maddubs_epi16(x2, w2), _mm256_maddubs_epi16(x3, w3));
    return _mm256_madd_epi16(_mm256_adds_epi16(a, b), _mm256_set1_epi16(1));
  }
};

}  // namespace

constinit const Kernels avx2_kernels = layers_impl::kernels_for<Avx2>("AVX2");

}  // namespace Eval::NNUE
