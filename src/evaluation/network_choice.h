// The network an engine evaluates with: the chosen one ("EvalFile") when the
// network is on ("Use NNUE") and it has been loaded. Each engine has its own
// choice; the network itself is shared read-only, so engines that choose the
// same one (a tool that runs many) can hold it once. The choice changes only
// between searches, since the searches read the network without a lock. The
// options hand in their values; nothing here reads an option.
#pragma once

#include <memory>
#include <string>

#include "base/status.h"
#include "evaluation/network/network.h"

namespace Eval {

class NetworkChoice {
 public:
  // `directory`: where a relative network name is also looked for (the
  // program's directory).
  explicit NetworkChoice(std::string directory = {}) : directory_(std::move(directory)) {}

  // The network the evaluation uses, or null for the classical evaluation
  // alone ("Use NNUE" off, or the network "EvalFile" names not loaded).
  const NNUE::Network* in_use() const { return in_use_; }
  bool enabled() const { return enabled_; }
  const std::string& chosen_name() const { return chosen_name_; }
  // The network loaded, in use or not (to share it with another engine).
  std::shared_ptr<const NNUE::Network> loaded() const { return loaded_; }

  // "Use NNUE": on loads the chosen network unless it is loaded already; off
  // keeps it loaded for the next time it is switched on.
  void use_network(bool on);

  // "EvalFile": the network to use, loaded at once when the network is on
  // (unless it is the one loaded). A network that fails to load leaves the
  // previous one in memory, but not in use: see `check`.
  void choose_network(const std::string& name);

  // Puts a network read elsewhere (a tool, a test, bytes fetched by a
  // browser, another engine's) in place of the loaded one, as the chosen
  // network `name`.
  void install_network(std::shared_ptr<const NNUE::Network> network, const std::string& name);

  // Why the chosen network cannot be used: a failure whose message holds the
  // explanation, one line per sentence; ok when it can, or when the network is off.
  Status check() const;

 private:
  void refresh();

  std::string directory_;
  bool enabled_ = false;
  std::string chosen_name_ = NNUE::DefaultNetworkName;
  std::string loaded_name_ = "None";
  std::shared_ptr<const NNUE::Network> loaded_;
  const NNUE::Network* in_use_ = nullptr;
};

}  // namespace Eval
