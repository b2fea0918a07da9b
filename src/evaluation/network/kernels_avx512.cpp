// The kernels for AVX-512 with VNNI; this file alone is built with those
// flags, and its kernels run only where the processor reports AVX512BW and
// AVX512VNNI.
#include <immintrin.h>

#include <cstdint>

#include "evaluation/network/kernel_layers.h"

namespace Eval::NNUE {

namespace {

struct Avx512 {
  using Vec = __m512i;
  static constexpr int Bytes = 64;
  static Vec load(const void* p) { return _mm512_load_si512(p); }
  static void store(void* p, Vec v) { _mm512_store_si512(p, v); }
  static Vec add16(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
  static Vec sub16(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
  static Vec add32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
  // The pack works within 128-bit lanes; the permute restores input order.
  static Vec clip_bytes(Vec a, Vec b) {
    const Vec zero = _mm512_setzero_si512(), top = _mm512_set1_epi16(127);
    const Vec packed = _mm512_packus_epi16(_mm512_min_epi16(_mm512_max_epi16(a, zero), top),
                                           _mm512_min_epi16(_mm512_max_epi16(b, zero), top));
    return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), packed);
  }
  static Vec broadcast4(const std::uint8_t* p) {
    std::int32_t v;
    __builtin_memcpy(&v, p, 4);
    return _mm512_set1_epi32(v);
  }
  // Four products of a block straight into each 32-bit lane, wrapping,
  // never saturating.
  static constexpr bool AddsBlocksIn32Bits = true;
  static Vec zero() { return _mm512_setzero_si512(); }
  static Vec add_block(Vec acc, Vec x, Vec w) { return _mm512_dpbusd_epi32(acc, x, w); }
};

}  // namespace

constinit const Kernels avx512_kernels = layers_impl::kernels_for<Avx512>("AVX512VNNI");

}  // namespace Eval::NNUE
