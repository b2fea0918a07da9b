// Network reader: any file is refused or loaded without a fault, and a loaded
// network evaluates positions (incrementally and rebuilt) with the vector
// path equal to the plain reference and the blend in range, whatever its
// weights.
//
// Input byte 0, even: the rest of the input is the whole file. Odd: the rest
// is a list of edits of the built-in network, each [where][offset: 3 bytes]
// [length][bytes]: where % 4 = 0 the header, 1 the hidden and output layers,
// 2 the transformer, 3 a size change of (signed) offset byte 0 bytes, taking
// appended bytes from the edit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/tables.h"
#include "evaluation/eval_caches.h"
#include "evaluation/evaluate.h"
#include "evaluation/network/inference.h"
#include "evaluation/network/network.h"
#include "evaluation/network_choice.h"

namespace {

using namespace Eval::NNUE;

struct ViewBuffer : std::streambuf {
  ViewBuffer(const char* data, std::size_t size) {
    char* p = const_cast<char*>(data);
    setg(p, p, p + size);
  }
};

std::vector<char> image;  // the built-in network, edited in place and restored
std::size_t header_size, layers_offset;

// The vector kernels against the reference, and the blend with this network.
void check_evaluations(std::unique_ptr<const Network> loaded) {
  const Network& net = *loaded;
  static const char* const games[][6] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", "c7c5", "g1f3", "d7d6",
       "d2d4"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "e1g1", "e8c8",
       "d5e6", "h3g2", "e6f7"},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "b4b1", "h5h6", "a5a4", "h6h5", "e2e3"},
  };
  EvalCaches caches;
  EvalOwner owner;
  caches.attach(owner);
  for (const auto& game : games) {
    BoardStateList states;
    Board b;
    b.set_from_fen(game[0], false, states.root(), states.before_root(), &owner);
    for (int i = 0;; ++i) {
      const Value v = network_value(net, b, owner);
      if (v != network_value_reference(net, b)) {
        std::fprintf(stderr, "vector and reference network values differ at %s\n",
                     b.to_fen().c_str());
        std::abort();
      }
      const Value blended = Eval::evaluate_board(b, owner, &net);
      if (blended < -ValueTbWinInMaxPly || blended > ValueTbWinInMaxPly) {
        std::fprintf(stderr, "evaluation %d out of range at %s\n", blended, b.to_fen().c_str());
        std::abort();
      }
      if (i == 5) break;
      const Move m = parse_move(b, game[i + 1]);
      if (m == MoveNone) std::abort();
      b.play_move(m, *states.push());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_board_tables();
  Eval::init_tables();
  image.assign(reinterpret_cast<const char*>(embedded_network_data()),
               reinterpret_cast<const char*>(embedded_network_data()) + embedded_network_size());
  const std::size_t description =
      static_cast<unsigned char>(image[8]) | static_cast<unsigned char>(image[9]) << 8;
  header_size = 16 + description;
  layers_offset = header_size + 2 * HalfWidth * (1 + static_cast<std::size_t>(FeatureCount));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (!(data[0] & 1)) {
    ViewBuffer buffer(reinterpret_cast<const char*>(data + 1), size - 1);
    std::istream in(&buffer);
    if (std::unique_ptr<const Network> net = Network::read(in)) check_evaluations(std::move(net));
    return 0;
  }

  struct Saved {
    std::size_t at;
    char byte;
  };
  std::vector<Saved> saved;
  std::size_t length = image.size();
  std::string appended;
  for (std::size_t i = 1; i + 5 <= size;) {
    const int where = data[i] % 4;
    const std::size_t offset =
        data[i + 1] | data[i + 2] << 8 | static_cast<std::size_t>(data[i + 3]) << 16;
    const int change = static_cast<std::int8_t>(data[i + 1]);
    const std::size_t n = std::min<std::size_t>(data[i + 4], size - i - 5);
    const std::uint8_t* bytes = data + i + 5;
    i += 5 + n;
    if (where == 3) {
      length = image.size() - (change < 0 ? static_cast<std::size_t>(-change) : 0);
      appended.assign(reinterpret_cast<const char*>(bytes),
                      change > 0 ? std::min<std::size_t>(n, static_cast<std::size_t>(change)) : 0);
      continue;
    }
    const std::size_t start = where == 0   ? offset % header_size
                              : where == 1 ? layers_offset + offset % (image.size() - layers_offset)
                                           : header_size + offset % (layers_offset - header_size);
    for (std::size_t k = 0; k < n && start + k < image.size(); ++k) {
      saved.push_back({start + k, image[start + k]});
      image[start + k] = static_cast<char>(bytes[k]);
    }
  }

  // The edited image, with any appended bytes, as one stream.
  struct Joined : std::streambuf {
    Joined(std::vector<char>& body, std::size_t length, const std::string& more) : more_(more) {
      setg(body.data(), body.data(), body.data() + length);
    }
    int_type underflow() override {
      if (done_ || more_.empty()) return traits_type::eof();
      done_ = true;
      char* p = const_cast<char*>(more_.data());
      setg(p, p, p + more_.size());
      return traits_type::to_int_type(*p);
    }
    const std::string& more_;
    bool done_ = false;
  } buffer(image, length, appended);
  std::istream in(&buffer);
  std::unique_ptr<const Network> net = Network::read(in);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) image[it->at] = it->byte;
  if (net) check_evaluations(std::move(net));
  return 0;
}
