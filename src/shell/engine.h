// One engine: everything a user interface talks to, owned in one object —
// the option table, the transposition table, the tablebases, the network in
// use, the worker pool that searches with them, the debug log, and where its
// replies go. Nothing of it is shared with another engine in the process but
// the immutable tables built at start-up, so a program can hold several.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/status.h"
#include "evaluation/network_choice.h"
#include "search/transposition.h"
#include "search/worker_pool.h"
#include "shell/debug_log.h"
#include "shell/options.h"
#include "shell/protocol.h"
#include "tablebases/registry.h"

// Where an engine's replies go, one whole reply (one or more lines) a call,
// never two calls at once.
using ReplySink = std::function<void(std::string_view)>;

class Engine {
 public:
  // The sink defaults to standard output. `program_directory`: where a
  // relative network name is also looked for.
  explicit Engine(ReplySink sink = {}, std::string program_directory = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Stops a running search and waits for it, then ends the workers.
  ~Engine();

  // Puts the options' defaults into effect: the workers, the table, the
  // tablebases and the network they name. Fails when not even one search
  // thread can be had; other problems are replied and leave the engine usable.
  Status start();

  // Writes one reply (through the debug log) from any thread; nothing once
  // the last reply has been written.
  void reply(std::string_view text);
  // The engine's last reply: replies after it, from any thread, are dropped,
  // so that the line saying that the engine ends is the last one written,
  // whatever its workers were about to write.
  void reply_last(std::string_view text);

  OptionTable& options() { return options_; }
  const OptionTable& options() const { return options_; }
  WorkerPool& pool() { return pool_; }
  TranspositionTable& table() { return table_; }
  Tablebases::Registry& tablebases() { return tablebases_; }
  Eval::NetworkChoice& network() { return network_; }
  DebugLog& log() { return log_; }
  UciReporter& reporter() { return reporter_; }

  // "UCI_Chess960", as its handler last set it: how "position" and "eval"
  // read castling rights.
  bool chess960 = false;

  // "ucinewgame" and "Clear Hash": forget everything learnt, and reload the
  // tablebases from the directories they were last loaded from.
  void clear_for_new_game();
  // "Threads": rebuilds the pool with n workers and empties the table; when
  // the system gives fewer, keeps the previous number and says so.
  bool resize_pool(std::size_t n);
  // "SyzygyPath": loads the tables and says how many were found.
  void load_tablebases(const std::string& paths);

  // Before a search or "eval": one line saying which evaluation is in use;
  // or, when the network the options ask for is not loaded, the error lines,
  // the last saying that the engine ends, and the failure. The caller then
  // ends the engine: a GUI that starts a search without the network it
  // named gets no silently weaker engine.
  Status check_network();

 private:
  std::mutex reply_lock_;
  ReplySink sink_;
  DebugLog log_;
  UciReporter reporter_;
  TranspositionTable table_;
  Tablebases::Registry tablebases_;
  Eval::NetworkChoice network_;
  OptionTable options_;
  WorkerPool pool_;      // last: its workers use all the above
  Status no_workers_;    // why the pool is empty, if it is
  bool closed_ = false;  // under reply_lock_: the last reply is written
};
