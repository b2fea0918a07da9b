// Reads commands from standard input (or once from the command line) and
// dispatches them. It owns the game position set by "position".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/board.h"
#include "evaluation/eval_caches.h"
#include "search/go_limits.h"

class Engine;

// The conversation with one engine: the commands it is given and the game
// position they set up.
class CommandLoop {
 public:
  explicit CommandLoop(Engine& engine);
  // A benchmark still running is stopped; a search is left to finish.
  ~CommandLoop();

  // Runs until "quit", end of input or the engine's end (see `ended`). With
  // command-line words, runs them once and waits for the search or benchmark
  // they started. False when that command failed, or the engine ended.
  bool run(int argc, char** argv);

  // Executes one command line from the user interface; false once the command
  // was "quit" or the engine has ended. A search or benchmark running in the
  // background is first stopped when the command needs it out of the way
  // (see `must_stop_first`).
  bool execute(const std::string& line);

  // Whether the engine has ended: a search or "eval" (perhaps the
  // benchmark's, on its thread) found the network the options ask for not
  // loaded and said so. Nothing more is executed, and the host ends the
  // engine with exit status 1 (native `main`, the WebAssembly host).
  bool ended() const { return ended_; }

  // Called on the thread that ends the engine, once, after its last line;
  // for a host that waits for something else meanwhile (input).
  void on_end(std::function<void()> notice) { end_notice_ = std::move(notice); }

  // Runs one command line at once; false when it failed (a refused value, an
  // invalid position, ...). For the benchmark, which is the running job itself.
  // A "go" counts its time from `read_at` (steady clock, ms) when it is given.
  bool perform(const std::string& line, std::int64_t read_at = 0);

  // Waits until a running search or benchmark has ended by itself.
  void wait_until_idle();

  // Whether a count or a benchmark is still running. Both end by themselves,
  // so input that ends lets them finish before it quits; a search is stopped.
  // A host that feeds lines asks this rather than waiting (see main_wasm.cpp).
  bool finishing_by_itself();

  // For a host whose searches run on its own thread (WebAssembly without
  // threads), asked while one runs: whether the line must wait until it has
  // ended, which it is then told to do, as `execute` would.
  bool must_wait(const std::string& line);

  // Whether the last command and the last benchmark succeeded.
  bool succeeded() const { return last_ok_ && bench_ok_ && !ended_; }

  // Set by "stop", "quit" and commands that end a running benchmark.
  bool bench_cancelled() const { return bench_cancel_; }

  const Board& board() const { return board_; }
  Engine& engine() { return engine_; }

 private:
  // Stops a running search or benchmark as "stop" does (the search writes its
  // "bestmove") and waits for it.
  void stop_job();
  // A benchmark running, or (threads) not yet joined.
  bool bench_running() const;
  bool start_bench(std::string_view args);

  // Sets the board unless the FEN is one the engine cannot take.
  bool set_position(std::string_view fen);
  bool position(std::string_view args);
  bool go(std::string_view args, std::int64_t read_at);
  void display();
  bool flip();
  bool eval();
  // False, after one line, when the last "position" was refused.
  bool have_position(const char* what);
  // Marks the engine as ended; false, for the command that ended it.
  bool end_engine();

  Engine& engine_;
  Board board_;
  std::unique_ptr<BoardStateList> states_;
  EvalCaches caches_;
  EvalOwner owner_;             // the node counter and evaluation state of the game board
  bool position_valid_ = true;  // false from a refused FEN to the next good one
  bool last_ok_ = true;         // whether the last command executed succeeded
  bool counting_ = false;       // whether the last go was a perft, which ends by itself
  std::atomic<bool> ended_{false};
  std::function<void()> end_notice_;

  std::thread bench_;  // the running benchmark, if any
  std::atomic<bool> bench_cancel_{false};
  std::atomic<bool> bench_done_{true};
  bool bench_ok_ = true;  // written by the benchmark thread, read once it is joined
};

// Whether a command must first stop a running search (or, with `bench_running`,
// benchmark). This is the single rule for commands that arrive while one runs.
bool must_stop_first(std::string_view token, bool bench_running);

// The "go" command's parameters. `ponder` reports the ponder switch. The
// move list of "searchmoves" ends at the next parameter; `notes` receives a
// line for each word in it that is no legal move, and one when none is (the
// list then holds only MoveNone, which matches no root move).
GoLimits parse_go(const Board& board, std::string_view args, bool& ponder,
                  std::vector<std::string>* notes = nullptr);
