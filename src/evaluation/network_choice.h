// The network the evaluation uses: one Network object, owned here and
// replaced whole when "EvalFile" names another (only between searches, since
// the searches read it without a lock). The options hand in their values;
// nothing here reads an option.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "evaluation/network/network.h"

namespace Eval {

namespace detail {
extern const NNUE::Network* network_in_use;
}

// The network the evaluation uses, or null for the classical evaluation
// alone ("Use NNUE" off, or the network "EvalFile" names not loaded).
inline const NNUE::Network* network() { return detail::network_in_use; }

// Where a relative network name is also looked for (the program's directory).
void set_network_directory(const std::string& directory);

// "Use NNUE": on loads the chosen network unless it is loaded already; off
// keeps it loaded for the next time it is switched on.
void use_network(bool on);

// "EvalFile": the network to use, loaded at once when the network is on
// (unless it is the one loaded). A network that fails to load leaves the
// previous one in memory, but not in use: see network_problem.
void choose_network(const std::string& name);

// Puts a network read elsewhere (a tool, a test, bytes fetched by a browser)
// in place of the loaded one, as the chosen network `name`.
void install_network(std::unique_ptr<const NNUE::Network> network, const std::string& name);

// Why the chosen network cannot be used, as the first four of
// require_network's error lines (without their prefix); empty when it can or
// when the network is off.
std::vector<std::string> network_problem();

// Before a search or "eval": one line saying which evaluation is in use and
// true; or, when the chosen network is not loaded, the error lines, the last
// saying that the engine ends, and false. The caller then ends the engine
// (exit status 1): a GUI that starts a search without the network it named
// gets no silently weaker engine.
bool require_network();

}  // namespace Eval
