// The kernels for WebAssembly SIMD128. It has no saturating byte products,
// so the hidden layers form their sums exactly in 32 bits: the inputs are
// clipped to 0..127 and every product fits in 16 bits, pair sums in 32.
#include <wasm_simd128.h>

#include <cstdint>

#include "evaluation/network/kernel_layers.h"

namespace Eval::NNUE {

namespace {

struct Simd128 {
  using Vec = v128_t;
  static constexpr int Bytes = 16;
  static Vec load(const void* p) { return wasm_v128_load(p); }
  static void store(void* p, Vec v) { wasm_v128_store(p, v); }
  static Vec add16(Vec a, Vec b) { return wasm_i16x8_add(a, b); }
  static Vec sub16(Vec a, Vec b) { return wasm_i16x8_sub(a, b); }
  static Vec add32(Vec a, Vec b) { return wasm_i32x4_add(a, b); }
  static Vec clip_bytes(Vec a, Vec b) {
    const Vec zero = wasm_i16x8_splat(0), top = wasm_i16x8_splat(127);
    return wasm_u8x16_narrow_i16x8(wasm_i16x8_min(wasm_i16x8_max(a, zero), top),
                                   wasm_i16x8_min(wasm_i16x8_max(b, zero), top));
  }
  static Vec broadcast4(const std::uint8_t* p) {
    std::int32_t v;
    __builtin_memcpy(&v, p, 4);
    return wasm_i32x4_splat(v);
  }
  static constexpr bool AddsBlocksIn32Bits = false;
  // Each block's 16 products, pairwise summed into 32-bit lanes: the low half
  // holds outputs 0 and 1 (two lanes each), the high half outputs 2 and 3.
  static void add_pairs(Vec x, Vec w, Vec& low, Vec& high) {
    low = wasm_i32x4_add(
        low, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_low_u8x16(x), wasm_i16x8_extend_low_i8x16(w)));
    high = wasm_i32x4_add(high, wasm_i32x4_dot_i16x8(wasm_u16x8_extend_high_u8x16(x),
                                                     wasm_i16x8_extend_high_i8x16(w)));
  }
  // Four blocks, then the two lanes of each output added once.
  static Vec dot16(Vec x0, Vec x1, Vec x2, Vec x3, Vec w0, Vec w1, Vec w2, Vec w3) {
    Vec low = wasm_i32x4_splat(0), high = wasm_i32x4_splat(0);
    add_pairs(x0, w0, low, high);
    add_pairs(x1, w1, low, high);
    add_pairs(x2, w2, low, high);
    add_pairs(x3, w3, low, high);
    return wasm_i32x4_add(wasm_i32x4_shuffle(low, high, 0, 2, 4, 6),
                          wasm_i32x4_shuffle(low, high, 1, 3, 5, 7));
  }
};

}  // namespace

constinit const Kernels simd128_kernels = layers_impl::kernels_for<Simd128>("SIMD128");

}  // namespace Eval::NNUE
