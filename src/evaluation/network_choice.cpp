#include "evaluation/network_choice.h"

#include "base/console.h"

#ifndef TRELWICK_NETWORK_LOCATION
#define TRELWICK_NETWORK_LOCATION "networks/"
#endif

namespace Eval {

const NNUE::Network* detail::network_in_use = nullptr;

namespace {

bool enabled = false;
std::string chosen_name = NNUE::DefaultNetworkName;
std::string loaded_name = "None";
std::unique_ptr<const NNUE::Network> loaded;
std::string network_directory;

void refresh() {
  if (enabled && loaded_name != chosen_name) {
    if (std::unique_ptr<const NNUE::Network> fresh =
            NNUE::load_network(chosen_name, network_directory)) {
      loaded = std::move(fresh);
      loaded_name = chosen_name;
    }
  }
  detail::network_in_use = enabled && loaded_name == chosen_name ? loaded.get() : nullptr;
}

}  // namespace

void set_network_directory(const std::string& directory) { network_directory = directory; }

void use_network(bool on) {
  enabled = on;
  refresh();
}

void choose_network(const std::string& name) {
  chosen_name = name;
  refresh();
}

void install_network(std::unique_ptr<const NNUE::Network> network, const std::string& name) {
  loaded = std::move(network);
  loaded_name = loaded ? name : "None";
  chosen_name = name;
  refresh();
}

std::vector<std::string> network_problem() {
  if (!enabled || detail::network_in_use) return {};
  return {
      "If the UCI option \"Use NNUE\" is set to true, network evaluation parameters "
      "compatible with the engine must be available.",
      "The option is set to true, but the network file " + chosen_name +
          " was not loaded successfully.",
      "The UCI option EvalFile might need to specify the full path, including the directory "
      "name, to the network file.",
      std::string("The default net can be downloaded from: ") + TRELWICK_NETWORK_LOCATION +
          NNUE::DefaultNetworkName + " of the Trelwick source tree (see docs/network.md)."};
}

bool require_network() {
  const std::vector<std::string> problem = network_problem();
  if (!problem.empty()) {
    for (const std::string& m : problem) write_reply("info string ERROR: " + m);
    write_last_reply("info string ERROR: The engine will be terminated now.");
    return false;
  }
  write_reply(enabled ? "info string NNUE evaluation using " + chosen_name + " enabled"
                      : std::string("info string classical evaluation enabled"));
  return true;
}

}  // namespace Eval
