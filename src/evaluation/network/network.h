// The network's parameters: the file format, where the file is looked for,
// the checks, and the in-memory layout the inference relies on (blocked
// hidden-layer weights with their large weights split off).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "board/types.h"

namespace Eval::NNUE {

constexpr const char* DefaultNetworkName = "vi-62va826v1e6z.nnue";

constexpr std::uint32_t NetworkVersion = 0x7AF32F16;
constexpr std::uint32_t TransformerHash = 0x5D69D7B8;
constexpr std::uint32_t LayersHash = 0x63337156;
constexpr std::uint32_t FileHash = TransformerHash ^ LayersHash;

constexpr int FeatureCount = 41024;  // 64 king squares x 641
constexpr int HalfWidth = 256;       // accumulator values per perspective
constexpr int Hidden1Inputs = 2 * HalfWidth, Hidden1Outputs = 32;
constexpr int Hidden2Inputs = 32, Hidden2Outputs = 32;

struct alignas(64) InputTransformer {
  std::int16_t biases[HalfWidth];
  std::int16_t weights[FeatureCount * HalfWidth];  // row per feature
};

// A weight taken out of a hidden layer's blocked array, so that the 16-bit
// partial sums of the inference cannot overflow; it is added in 32 bits.
struct WideWeight {
  std::uint16_t output;
  std::uint16_t input;
  std::int8_t weight;
};

// Weight of output r and input c at (c / 4) * (4 * Outputs) + r * 4 + c % 4.
template <int Inputs, int Outputs>
struct AffineTransform {
  alignas(64) std::int32_t biases[Outputs];
  alignas(64) std::int8_t weights[Inputs * Outputs];
  int wide_count;
  WideWeight wide[Inputs * Outputs * 3 / 4];

  static constexpr int blocked_index(int r, int c) {
    return (c / 4) * (4 * Outputs) + r * 4 + c % 4;
  }
  // Moves the weights that could overflow 16-bit group sums into `wide`.
  void split_wide_weights();
};

struct alignas(64) NetworkLayers {
  AffineTransform<Hidden1Inputs, Hidden1Outputs> hidden1;
  AffineTransform<Hidden2Inputs, Hidden2Outputs> hidden2;
  alignas(64) std::int32_t output_bias;
  alignas(64) std::int8_t output_weights[Hidden2Outputs];
};

// One network's parameters, read and checked as a whole: what the inference
// reads. It never changes once read; a new network is a new object.
class Network {
 public:
  // Reads a whole network; null unless every check passes and the stream
  // ends right after the output weights.
  static std::unique_ptr<Network> read(std::istream& in);

  const InputTransformer& transformer() const { return *transformer_; }
  const NetworkLayers& layers() const { return *layers_; }

 private:
  struct TransformerDeleter {
    void operator()(InputTransformer* p) const;
  };
  struct LayersDeleter {
    void operator()(NetworkLayers* p) const;
  };
  std::unique_ptr<InputTransformer, TransformerDeleter> transformer_;
  std::unique_ptr<NetworkLayers, LayersDeleter> layers_;
};

// The network a name stands for: the built-in image for the default name,
// else the file as named (relative to the working directory, or absolute),
// else the file in `program_directory`. Null when none of them loads.
std::unique_ptr<Network> load_network(const std::string& name,
                                      const std::string& program_directory);

// The network built into the executable, in the file format. The WebAssembly
// builds share one copy beside their modules, which the host hands over
// (empty when it has none).
const unsigned char* embedded_network_data();
std::size_t embedded_network_size();

}  // namespace Eval::NNUE
