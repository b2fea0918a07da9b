// Iterative deepening: what every worker runs for a search, and the main
// worker's whole search around it (time, the other workers, "bestmove").
#pragma once

class Worker;
class MainWorker;
struct SearchContext;

namespace Search {

// Deeper and deeper searches of the worker's root, with aspiration windows
// and several lines, until stopped or at the depth limit; on the main worker
// also the decisions about time.
void iterative_deepening(const SearchContext& ctx, Worker& worker);

// The main worker's search: perft, or wake the other workers, deepen, wait
// for them, choose the worker whose move is played and write "bestmove".
void main_search(const SearchContext& ctx, MainWorker& main);

}  // namespace Search
