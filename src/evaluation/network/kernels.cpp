/*
 * Tests what the processor can run, picks the last runnable entry of `BuiltPaths` and keeps the
 * answer twice: `active_path` for reporting and `kernels` for running the functions. Start-up and
 * `use_kernels` both go through `kernels_of`, so the two agree. `add_wide_weights` stands apart:
 * it completes a layer's sums with the weights that were taken out of the blocked array.
 */
#include "evaluation/network/kernels.h"

#include <iterator>

#if defined(__aarch64__)
#include "base/platform.h"
#endif
#include "evaluation/network/network.h"

namespace Eval::NNUE {

namespace {

// The paths of this target, narrowest first: the last one the processor
// supports is chosen at start-up.
constexpr KernelPath BuiltPaths[] = {
    KernelPath::Scalar,
#if defined(__x86_64__)
    KernelPath::SSSE3,  KernelPath::AVX2,    KernelPath::AVX512,
#endif
#if defined(__aarch64__)
    KernelPath::NEON,   KernelPath::NEONDot,
#endif
};

// A path not built for this target is simply unsupported.
bool processor_supports(KernelPath path) {
  switch (path) {
    case KernelPath::Scalar:
      return true;
#if defined(__x86_64__)
    case KernelPath::SSSE3:
      return true;  // every x86-64 build requires SSSE3
    case KernelPath::AVX2:
      __builtin_cpu_init();  // may run before the library's own constructors
      return __builtin_cpu_supports("avx2");
    case KernelPath::AVX512:
      __builtin_cpu_init();
      // Both are needed: the 16-bit lane arithmetic of this set is AVX512BW and its dpbusd sums
      // are AVX512VNNI.
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
#endif
#if defined(__aarch64__)
    case KernelPath::NEON:
      return true;  // Advanced SIMD is part of every AArch64 processor
    case KernelPath::NEONDot:
      return Platform::processor_has_dot_product();
#endif
    default:
      return false;
  }
}

const Kernels& kernels_of(KernelPath path) {
  switch (path) {
#if defined(__x86_64__)
    case KernelPath::SSSE3:
      return ssse3_kernels;
    case KernelPath::AVX2:
      return avx2_kernels;
    case KernelPath::AVX512:
      return avx512_kernels;
#endif
#if defined(__aarch64__)
    case KernelPath::NEON:
      return neon_kernels;
    case KernelPath::NEONDot:
      return neon_dot_kernels;
#endif
    default:
      return scalar_kernels;
  }
}

KernelPath active_path = best_kernel_path();

}  // namespace

// Must stay below `active_path`: within one file initialisers run in order, and a path still zero
// would select the scalar kernels.
const Kernels* kernels = &kernels_of(active_path);

const char* kernel_path_name(KernelPath path) { return kernels_of(path).name; }

std::vector<KernelPath> built_kernel_paths() {
  return {std::begin(BuiltPaths), std::end(BuiltPaths)};
}

std::vector<KernelPath> supported_kernel_paths() {
  std::vector<KernelPath> paths;
  for (KernelPath p : BuiltPaths)
    if (processor_supports(p)) paths.push_back(p);
  return paths;
}

KernelPath best_kernel_path() {
  KernelPath best = KernelPath::Scalar;
  // Later entries overwrite earlier ones, so with AVX2 but no AVX-512 `best` goes Scalar, SSSE3,
  // AVX2 and stays there.
  for (KernelPath p : BuiltPaths)
    if (processor_supports(p)) best = p;
  return best;
}

KernelPath active_kernel_path() { return active_path; }

bool use_kernels(KernelPath path) {
  // Tested before either variable is written, so a refusal leaves the pair intact. Both are plain
  // variables: switch only while no other thread is evaluating.
  if (!processor_supports(path)) return false;
  active_path = path;
  kernels = &kernels_of(path);
  return true;
}

void add_wide_weights(const WideWeight* wide, int count, const std::uint8_t* in,
                      std::int32_t* sums) {
  for (int k = 0; k < count; ++k) {
    // The product fits an int, but the sum may not, so the addition is done unsigned, where
    // wrapping is defined. Input 127 with weight -3 turns a sum of 1000 into 619.
    const std::uint32_t product = static_cast<std::uint32_t>(in[wide[k].input] * wide[k].weight);
    sums[wide[k].output] =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[wide[k].output]) + product);
  }
}

}  // namespace Eval::NNUE
