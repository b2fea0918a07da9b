// Memory: the resident size after a search with "Hash" 16, as a user
// interface starts the engine, and what each further engine in the same
// process adds when it shares the first one's network (as the data
// generator's do). Linux only: it reads /proc/self/status.
// Usage: memory-bench [depth]   (default 14)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_loop.h"
#include "shell/engine.h"
#include "shell/startup.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 if unknown.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

void search(Engine& engine, const std::string& depth) {
  CommandLoop loop(engine);
  loop.execute("setoption name Hash value 16");
  loop.execute("position startpos");
  loop.execute("go depth " + depth);
  loop.wait_until_idle();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string depth = argc > 1 ? argv[1] : "14";
  start_up();
  const auto silent = [](std::string_view) {};

  Engine first(silent);
  if (!first.start()) return 1;
  search(first, depth);
  const long one = status_kb("VmRSS");
  std::printf("one engine, Hash 16, after go depth %s: RSS %ld kB (peak %ld kB)\n", depth.c_str(),
              one, status_kb("VmHWM"));

  // More engines that evaluate with the first one's network.
  std::vector<std::unique_ptr<Engine>> more;
  for (int i = 0; i < 3; ++i) {
    auto& e = more.emplace_back(std::make_unique<Engine>(silent));
    e->network().install_network(first.network().loaded(), Eval::NNUE::DefaultNetworkName);
    if (!e->start()) return 1;
    search(*e, depth);
  }
  const long four = status_kb("VmRSS");
  std::printf("four engines sharing one network: RSS %ld kB, %ld kB for each one more\n", four,
              (four - one) / 3);
  return 0;
}
