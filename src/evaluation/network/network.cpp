#include "evaluation/network/network.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <streambuf>
#include <vector>

#include "base/platform.h"

// The WebAssembly builds get their copy from the host (host_network_wasm.cpp).
#if !defined(__EMSCRIPTEN__)
extern "C" const unsigned char trelwick_embedded_network[];
extern "C" const std::uint64_t trelwick_embedded_network_size;
#endif

namespace Eval::NNUE {

#if !defined(__EMSCRIPTEN__)
const unsigned char* embedded_network_data() { return trelwick_embedded_network; }
std::size_t embedded_network_size() { return trelwick_embedded_network_size; }
#endif

namespace {

// Exactly the parameters: the system backs the whole 2 MiB stretches of the
// block with huge pages and the short rest with small ones, of which only
// those holding parameters are ever touched.
constexpr std::size_t TransformerBlockSize = sizeof(InputTransformer);

// The accumulator updates touch scattered rows of this block on every
// evaluation: huge pages save many TLB misses. The block comes zeroed.
InputTransformer* allocate_transformer() {
  return static_cast<InputTransformer*>(Platform::allocate_large(TransformerBlockSize));
}

NetworkLayers* allocate_layers() {
  // 64 bytes is the alignment the struct declares and the widest vector loads demand.
  void* p = Platform::allocate_aligned(64, sizeof(NetworkLayers));
  if (p) std::memset(p, 0, sizeof(NetworkLayers));
  return static_cast<NetworkLayers*>(p);
}

bool read_u32(std::istream& in, std::uint32_t& v) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) return false;
  // Built from single bytes, so the host's byte order does not matter: 16 2F F3 7A gives
  // 0x7AF32F16. The top byte is widened first because shifting it as an int could reach the sign
  // bit.
  v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return true;
}

// Little-endian signed values of `count` elements of `size` bytes.
template <typename T>
bool read_values(std::istream& in, T* out, std::size_t count) {
  // A short read fails here, possibly with part of `out` already overwritten, so callers must
  // discard the target.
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
  // The file lists all inputs of output 0, then those of output 1, and so on. With 32 inputs and
  // 32 outputs, k = 37 is output 1, input 5, and lands at 128 + 4 + 1 = 133.
  for (int k = 0; k < Inputs * Outputs; ++k)
    layer.weights[layer.blocked_index(k / Inputs, k % Inputs)] = file_order[k];
  // Needs every weight in its final place, since it groups them by blocked position and zeroes
  // those it moves.
  layer.split_wide_weights();
  return true;
}

// A read-only stream buffer over the built-in image.
class MemoryBuffer : public std::streambuf {
 public:
  // The bytes are not copied, so they must outlive the buffer. The const_cast only satisfies
  // `setg`; no put area is set. Past the end the base class reports end of file, which the last
  // check of `Network::read` relies on.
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
  // Each group is the eight weights whose products meet in one 16-bit lane: one input pair from
  // each of four consecutive blocks. For i = 0 and h = 1 these are inputs 2, 3, 6, 7, 10, 11, 14
  // and 15.
  for (int i = 0; i < Inputs; i += 16)
    for (int j = 0; j < Outputs; ++j)
      for (int h = 0; h < 2; ++h) {
        int input[8];
        std::int8_t* w[8];
        // Kept apart because inputs are never negative: the worst case for one sign is every input
        // of the other sign being zero, so the two cannot be relied on to cancel.
        int neg = 0, pos = 0;
        for (int m = 0; m < 8; ++m) {
          input[m] = i + 4 * (m / 2) + 2 * h + m % 2;
          w[m] = &weights[blocked_index(j, input[m])];
          (*w[m] < 0 ? neg : pos) += *w[m];
        }
        for (int s : {-1, 1}) {
          int& total = s < 0 ? neg : pos;
          // Takes the largest magnitude first, to move few weights: 127, 100 and 60 total 287, so
          // 127 goes and 160 remains. Two weights of one sign reach at most 256, so at least two
          // of the eight always stay, which is why `wide` needs room for only three quarters of
          // the weights.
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
  // Each input and output pair occurs once, so this order is unique; it also keeps the entries of
  // one input together.
  std::sort(wide, wide + wide_count, [](const WideWeight& a, const WideWeight& b) {
    return a.input != b.input ? a.input < b.input : a.output < b.output;
  });
}

// The member is defined here, not in the header, so callers elsewhere link against these
// instantiations; another layer shape needs its own line.
template struct AffineTransform<Hidden1Inputs, Hidden1Outputs>;
template struct AffineTransform<Hidden2Inputs, Hidden2Outputs>;

void Network::TransformerDeleter::operator()(InputTransformer* p) const {
  Platform::free_large(p, TransformerBlockSize);
}

void Network::LayersDeleter::operator()(NetworkLayers* p) const { Platform::free_aligned(p); }

std::unique_ptr<Network> Network::read(std::istream& in) {
  std::unique_ptr<Network> net(new (std::nothrow) Network);
  if (!net) return nullptr;
  net->transformer_.reset(allocate_transformer());
  net->layers_.reset(allocate_layers());
  if (!net->transformer_ || !net->layers_) return nullptr;
  InputTransformer& transformer = *net->transformer_;
  NetworkLayers& layers = *net->layers_;

  // Three words head the file, followed by the description. Running out of data inside `ignore`
  // sets only the end-of-file state, which `!in` does not report, hence the extra comparison with
  // `gcount`.
  std::uint32_t version, file_hash, description_length, hash;
  if (!read_u32(in, version) || !read_u32(in, file_hash) || !read_u32(in, description_length))
    return nullptr;
  if (version != NetworkVersion) return nullptr;
  // The description is free text; skip it without trusting its length for memory.
  if (!in.ignore(description_length) ||
      in.gcount() != static_cast<std::streamsize>(description_length))
    return nullptr;
  if (file_hash != FileHash) return nullptr;

  if (!read_u32(in, hash) || hash != TransformerHash) return nullptr;
  if (!read_values(in, transformer.biases, HalfWidth)) return nullptr;
  if (!read_values(in, transformer.weights, static_cast<std::size_t>(FeatureCount) * HalfWidth))
    return nullptr;

  if (!read_u32(in, hash) || hash != LayersHash) return nullptr;
  if (!read_layer(in, layers.hidden1) || !read_layer(in, layers.hidden2)) return nullptr;
  if (!read_values(in, &layers.output_bias, 1)) return nullptr;
  if (!read_values(in, layers.output_weights, Hidden2Outputs)) return nullptr;
  if (in.peek() != std::char_traits<char>::eof()) return nullptr;
  return net;
}

std::unique_ptr<Network> load_network(const std::string& name,
                                      const std::string& program_directory) {
  if (name == DefaultNetworkName) {
    MemoryBuffer buffer(embedded_network_data(), embedded_network_size());
    std::istream in(&buffer);
    std::unique_ptr<Network> net = Network::read(in);
    // The parameters are in the network now: the image need not stay in
    // memory as a second copy of them.
    Platform::release_image_pages(embedded_network_data(), embedded_network_size());
    if (net) return net;
  }
  for (const std::string& dir : {std::string(), program_directory}) {
    if (!Platform::is_regular_file(dir + name)) continue;
    std::ifstream in(dir + name, std::ios::binary);
    if (auto net = Network::read(in)) return net;
  }
  return nullptr;
}

}  // namespace Eval::NNUE
