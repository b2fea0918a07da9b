// The vector kernels of the network inference, one set per instruction set,
// and the choice among them made once at start-up from what the processor
// supports. Every set gives results identical to the scalar one.
#pragma once

#include <cstdint>
#include <vector>

namespace Eval::NNUE {

constexpr int MaxFeatures = 30;  // non-king pieces with at most 16 a side

struct NetworkLayers;

struct FeatureList {
  int size = 0;
  int features[MaxFeatures];
  void add(int f) { features[size++] = f; }
};

// Rows to take out of an accumulator and rows to put in.
struct RowChanges {
  FeatureList removed, added;
};

struct Kernels {
  const char* name;
  // first = src with `changes` applied (rows of the transformer's
  // `weights`); then, if `second` is not null, second = first with `more`
  // applied. 16-bit wrapping arithmetic, each accumulator value loaded once
  // and stored once per target.
  void (*update_rows)(const std::int16_t* weights, const std::int16_t* src, std::int16_t* first,
                      const RowChanges& changes, std::int16_t* second, const RowChanges& more);
  // Both accumulators clipped and run through the two hidden layers; out
  // receives the second hidden layer's 32 clipped outputs.
  void (*hidden_layers)(const NetworkLayers& layers, const std::int16_t* us,
                        const std::int16_t* them, std::uint8_t* out);
};

// Every path of every target; a build has the scalar one and those of its
// own processor (see `built_kernel_paths`).
enum class KernelPath { Scalar, SSSE3, AVX2, AVX512, NEON, NEONDot, SIMD128 };

// The kernels in use: the widest this processor supports, unless a test or
// benchmark chose another with `use_kernels`.
extern const Kernels* kernels;

const char* kernel_path_name(KernelPath path);
// Every path built for this target, the scalar reference first.
std::vector<KernelPath> built_kernel_paths();
// Every path this processor can run, the scalar reference first.
std::vector<KernelPath> supported_kernel_paths();
KernelPath best_kernel_path();
KernelPath active_kernel_path();
// False (and nothing changes) if the processor cannot run that path.
bool use_kernels(KernelPath path);

// The kernel sets, each in its own file built for its instruction set; only
// the target processor's files are compiled.
extern const Kernels scalar_kernels;
#if defined(__x86_64__)
extern const Kernels ssse3_kernels;
extern const Kernels avx2_kernels;
extern const Kernels avx512_kernels;
#endif
#if defined(__aarch64__)
extern const Kernels neon_kernels;
extern const Kernels neon_dot_kernels;
#endif
#if defined(__wasm__)
extern const Kernels simd128_kernels;
#endif

// Adds the layer's split-off large weights to its 32-bit sums, wrapping.
struct WideWeight;
void add_wide_weights(const WideWeight* wide, int count, const std::uint8_t* in,
                      std::int32_t* sums);

}  // namespace Eval::NNUE
