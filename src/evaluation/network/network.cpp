#include "evaluation/network/network.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <streambuf>
#include <vector>

#include "base/console.h"
#include "base/platform.h"

#ifndef TRELWICK_NETWORK_LOCATION
#define TRELWICK_NETWORK_LOCATION "networks/"
#endif

extern "C" const unsigned char trelwick_embedded_network[];
extern "C" const std::uint64_t trelwick_embedded_network_size;

namespace Eval::NNUE {

const InputTransformer* transformer = nullptr;
const NetworkLayers* layers = nullptr;
bool nnue_enabled = false;
std::string loaded_network_name = "None";

namespace {
std::string requested_network_name = DefaultNetworkName;  // "EvalFile" at the last init
}  // namespace

const unsigned char* embedded_network_data() { return trelwick_embedded_network; }
std::size_t embedded_network_size() { return trelwick_embedded_network_size; }

namespace {

constexpr std::size_t TransformerBlockSize = 0x1600000;
static_assert(sizeof(InputTransformer) <= TransformerBlockSize);

struct TransformerDeleter {
  void operator()(InputTransformer* p) const { Platform::free_large(p, TransformerBlockSize); }
};
struct LayersDeleter {
  void operator()(NetworkLayers* p) const { Platform::free_aligned(p); }
};
std::unique_ptr<InputTransformer, TransformerDeleter> transformer_block;
std::unique_ptr<NetworkLayers, LayersDeleter> layers_block;

// The accumulator updates touch scattered rows of this block on every
// evaluation: huge pages save many TLB misses. The block comes zeroed.
InputTransformer* allocate_transformer() {
  return static_cast<InputTransformer*>(Platform::allocate_large(TransformerBlockSize));
}

NetworkLayers* allocate_layers() {
  void* p = Platform::allocate_aligned(64, sizeof(NetworkLayers));
  if (p) std::memset(p, 0, sizeof(NetworkLayers));
  return static_cast<NetworkLayers*>(p);
}

bool read_u32(std::istream& in, std::uint32_t& v) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return true;
}

// Little-endian signed values of `count` elements of `size` bytes.
template <typename T>
bool read_values(std::istream& in, T* out, std::size_t count) {
  if (!in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count * sizeof(T))))
    return false;
  if constexpr (sizeof(T) > 1 && std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < count; ++i) {
      auto* bytes = reinterpret_cast<unsigned char*>(&out[i]);
      std::reverse(bytes, bytes + sizeof(T));
    }
  }
  return true;
}

template <int Inputs, int Outputs>
bool read_layer(std::istream& in, AffineTransform<Inputs, Outputs>& layer) {
  if (!read_values(in, layer.biases, Outputs)) return false;
  std::int8_t file_order[Inputs * Outputs];
  if (!read_values(in, file_order, Inputs * Outputs)) return false;
  for (int k = 0; k < Inputs * Outputs; ++k)
    layer.weights[layer.blocked_index(k / Inputs, k % Inputs)] = file_order[k];
  layer.split_wide_weights();
  return true;
}

// A read-only stream buffer over the built-in image.
class MemoryBuffer : public std::streambuf {
 public:
  MemoryBuffer(const unsigned char* data, std::size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }
};

}  // namespace

template <int Inputs, int Outputs>
void AffineTransform<Inputs, Outputs>::split_wide_weights() {
  // Eight products of inputs up to 127 fit a 16-bit lane while each sign's
  // total weight stays within 258 (258 * 127 = 32766).
  wide_count = 0;
  for (int i = 0; i < Inputs; i += 16)
    for (int j = 0; j < Outputs; ++j)
      for (int h = 0; h < 2; ++h) {
        int input[8];
        std::int8_t* w[8];
        int neg = 0, pos = 0;
        for (int m = 0; m < 8; ++m) {
          input[m] = i + 4 * (m / 2) + 2 * h + m % 2;
          w[m] = &weights[blocked_index(j, input[m])];
          (*w[m] < 0 ? neg : pos) += *w[m];
        }
        for (int s : {-1, 1}) {
          int& total = s < 0 ? neg : pos;
          while (s * total > 258) {
            int best = 0;
            for (int m = 1; m < 8; ++m)
              if (s * *w[m] > s * *w[best]) best = m;
            total -= *w[best];
            wide[wide_count++] = {static_cast<std::uint16_t>(j),
                                  static_cast<std::uint16_t>(input[best]), *w[best]};
            *w[best] = 0;
          }
        }
      }
  std::sort(wide, wide + wide_count, [](const WideWeight& a, const WideWeight& b) {
    return a.input != b.input ? a.input < b.input : a.output < b.output;
  });
}

template struct AffineTransform<Hidden1Inputs, Hidden1Outputs>;
template struct AffineTransform<Hidden2Inputs, Hidden2Outputs>;

bool read_network(std::istream& in) {
  std::unique_ptr<InputTransformer, TransformerDeleter> new_transformer(allocate_transformer());
  std::unique_ptr<NetworkLayers, LayersDeleter> new_layers(allocate_layers());
  if (!new_transformer || !new_layers) return false;

  std::uint32_t version, file_hash, description_length, hash;
  if (!read_u32(in, version) || !read_u32(in, file_hash) || !read_u32(in, description_length))
    return false;
  if (version != NetworkVersion) return false;
  // The description is free text; skip it without trusting its length for memory.
  if (!in.ignore(description_length) ||
      in.gcount() != static_cast<std::streamsize>(description_length))
    return false;
  if (file_hash != FileHash) return false;

  if (!read_u32(in, hash) || hash != TransformerHash) return false;
  if (!read_values(in, new_transformer->biases, HalfWidth)) return false;
  if (!read_values(in, new_transformer->weights,
                   static_cast<std::size_t>(FeatureCount) * HalfWidth))
    return false;

  if (!read_u32(in, hash) || hash != LayersHash) return false;
  if (!read_layer(in, new_layers->hidden1) || !read_layer(in, new_layers->hidden2)) return false;
  if (!read_values(in, &new_layers->output_bias, 1)) return false;
  if (!read_values(in, new_layers->output_weights, Hidden2Outputs)) return false;
  if (in.peek() != std::char_traits<char>::eof()) return false;

  transformer_block = std::move(new_transformer);
  layers_block = std::move(new_layers);
  transformer = transformer_block.get();
  layers = layers_block.get();
  return true;
}

void init(bool use_nnue, const std::string& eval_file, const std::string& program_directory) {
  nnue_enabled = use_nnue;
  if (!use_nnue) return;
  requested_network_name = eval_file;
  for (const std::string& dir : {std::string("<internal>"), std::string(), program_directory}) {
    if (loaded_network_name == eval_file) break;
    if (dir == "<internal>") {
      if (eval_file != DefaultNetworkName) continue;
      MemoryBuffer buffer(embedded_network_data(), embedded_network_size());
      std::istream in(&buffer);
      if (read_network(in)) loaded_network_name = eval_file;
    } else {
      std::ifstream in(dir + eval_file, std::ios::binary);
      if (read_network(in)) loaded_network_name = eval_file;
    }
  }
}

std::vector<std::string> network_problem() {
  const std::string& eval_file = requested_network_name;
  if (!nnue_enabled || loaded_network_name == eval_file) return {};
  return {
      "If the UCI option \"Use NNUE\" is set to true, network evaluation parameters "
      "compatible with the engine must be available.",
      "The option is set to true, but the network file " + eval_file +
          " was not loaded successfully.",
      "The UCI option EvalFile might need to specify the full path, including the directory "
      "name, to the network file.",
      std::string("The default net can be downloaded from: ") + TRELWICK_NETWORK_LOCATION +
          DefaultNetworkName + " of the Trelwick source tree (see docs/network.md)."};
}

void require_network() {
  const std::string& eval_file = requested_network_name;
  const std::vector<std::string> problem = network_problem();
  if (!problem.empty()) {
    for (const std::string& m : problem) write_reply("info string ERROR: " + m);
    write_reply("info string ERROR: The engine will be terminated now.");
    // This may run on the benchmark's thread while the command thread reads
    // input, so no exit handlers or static destructors: every reply is
    // already flushed.
    std::_Exit(1);
  }
  write_reply(nnue_enabled ? "info string NNUE evaluation using " + eval_file + " enabled"
                           : std::string("info string classical evaluation enabled"));
}

}  // namespace Eval::NNUE
