#include "evaluation/network/kernels.h"

#include <iterator>

#include "evaluation/network/network.h"

namespace Eval::NNUE {

namespace {

// Each target builds its own kernel files; the paths below are the ones built.
#if defined(__x86_64__) || defined(_M_X64)

constexpr KernelPath AllPaths[] = {KernelPath::Scalar, KernelPath::SSSE3, KernelPath::AVX2,
                                   KernelPath::AVX512};

bool processor_supports(KernelPath path) {
  __builtin_cpu_init();  // may run before the library's own constructors
  switch (path) {
    case KernelPath::Scalar:
    case KernelPath::SSSE3:
      return true;  // every build requires SSSE3
    case KernelPath::AVX2:
      return __builtin_cpu_supports("avx2");
    case KernelPath::AVX512:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
    default:
      return false;
  }
}

const Kernels& kernels_of(KernelPath path) {
  switch (path) {
    case KernelPath::SSSE3:
      return ssse3_kernels;
    case KernelPath::AVX2:
      return avx2_kernels;
    case KernelPath::AVX512:
      return avx512_kernels;
    default:
      return scalar_kernels;
  }
}

#elif defined(__wasm__)

constexpr KernelPath AllPaths[] = {KernelPath::Scalar, KernelPath::SIMD128};

// A module that uses SIMD128 anywhere does not load without it, so a running
// one has it.
bool processor_supports(KernelPath path) {
  return path == KernelPath::Scalar || path == KernelPath::SIMD128;
}

const Kernels& kernels_of(KernelPath path) {
  return path == KernelPath::SIMD128 ? simd128_kernels : scalar_kernels;
}

#else

constexpr KernelPath AllPaths[] = {KernelPath::Scalar};

bool processor_supports(KernelPath path) { return path == KernelPath::Scalar; }

const Kernels& kernels_of(KernelPath) { return scalar_kernels; }

#endif

KernelPath active_path = best_kernel_path();

}  // namespace

const Kernels* kernels = &kernels_of(active_path);

const char* kernel_path_name(KernelPath path) { return kernels_of(path).name; }

std::vector<KernelPath> built_kernel_paths() { return {std::begin(AllPaths), std::end(AllPaths)}; }

std::vector<KernelPath> supported_kernel_paths() {
  std::vector<KernelPath> paths;
  for (KernelPath p : AllPaths)
    if (processor_supports(p)) paths.push_back(p);
  return paths;
}

KernelPath best_kernel_path() {
  KernelPath best = KernelPath::Scalar;
  for (KernelPath p : AllPaths)
    if (processor_supports(p)) best = p;
  return best;
}

KernelPath active_kernel_path() { return active_path; }

bool use_kernels(KernelPath path) {
  if (!processor_supports(path)) return false;
  active_path = path;
  kernels = &kernels_of(path);
  return true;
}

void add_wide_weights(const WideWeight* wide, int count, const std::uint8_t* in,
                      std::int32_t* sums) {
  for (int k = 0; k < count; ++k) {
    const std::uint32_t product = static_cast<std::uint32_t>(in[wide[k].input] * wide[k].weight);
    sums[wide[k].output] =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(sums[wide[k].output]) + product);
  }
}

}  // namespace Eval::NNUE
