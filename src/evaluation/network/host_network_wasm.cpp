// The default network of the WebAssembly builds. The two builds (threads and
// one thread) would each carry 21 MB of the same bytes: instead they share one
// file beside their modules, which the loader (wasm/src/pre.js) reads before
// the engine starts and leaves in Module.defaultNetwork.
#include <emscripten.h>

#include <vector>

#include "evaluation/network/network.h"

namespace {

// clang-format off
EM_JS(int, host_network_size, (), {
  const bytes = Module['defaultNetwork'];
  return bytes ? bytes.length : 0;
});

EM_JS(void, take_host_network, (unsigned char* destination), {
  HEAPU8.set(Module['defaultNetwork'], destination);
  delete Module['defaultNetwork'];  // the engine's copy is the only one kept
});
// clang-format on

const std::vector<unsigned char>& host_network() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> copy(host_network_size());
    if (!copy.empty()) take_host_network(copy.data());
    return copy;
  }();
  return bytes;
}

}  // namespace

namespace Eval::NNUE {

const unsigned char* embedded_network_data() { return host_network().data(); }
std::size_t embedded_network_size() { return host_network().size(); }

}  // namespace Eval::NNUE
