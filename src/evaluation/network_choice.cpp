/*
 * Boils the switch, the chosen name and the loaded network down to one raw pointer. The setters
 * record their change and then call refresh, which loads if needed and sets that pointer again.
 */
#include "evaluation/network_choice.h"

#ifndef TRELWICK_NETWORK_LOCATION
// Must be a string literal, since the message joins it by adjacency, and end with a slash.
#define TRELWICK_NETWORK_LOCATION "networks/"
#endif

namespace Eval {

void NetworkChoice::refresh() {
  // After a failed load the names still differ, so the next refresh tries again.
  if (enabled_ && loaded_name_ != chosen_name_) {
    if (std::unique_ptr<const NNUE::Network> fresh = NNUE::load_network(chosen_name_, directory_)) {
      loaded_ = std::move(fresh);
      loaded_name_ = chosen_name_;
    }
  }
  in_use_ = enabled_ && loaded_name_ == chosen_name_ ? loaded_.get() : nullptr;
}

void NetworkChoice::use_network(bool on) {
  enabled_ = on;
  refresh();
}

void NetworkChoice::choose_network(const std::string& name) {
  chosen_name_ = name;
  refresh();
}

void NetworkChoice::install_network(std::shared_ptr<const NNUE::Network> network,
                                    const std::string& name) {
  loaded_ = std::move(network);
  loaded_name_ = loaded_ ? name : "None";
  // Set before refresh, so that the names match and a non-null network is not loaded again from
  // disk.
  chosen_name_ = name;
  refresh();
}

Status NetworkChoice::check() const {
  if (!enabled_ || in_use_) return Status::ok();
  return Status::error(
      "If the UCI option \"Use NNUE\" is set to true, network evaluation parameters "
      "compatible with the engine must be available.\n"
      "The option is set to true, but the network file " +
      chosen_name_ +
      " was not loaded successfully.\n"
      "The UCI option EvalFile might need to specify the full path, including the directory "
      "name, to the network file.\n"
      "The default net can be downloaded from: " TRELWICK_NETWORK_LOCATION +
      std::string(NNUE::DefaultNetworkName) +
      " of the Trelwick source tree (see docs/network.md).");
}

}  // namespace Eval
