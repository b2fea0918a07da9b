// Reads commands from standard input (or once from the command line) and
// dispatches them. It owns the game position set by "position".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "board/board.h"
#include "evaluation/eval_caches.h"
#include "search/go_limits.h"

class CommandLoop {
 public:
  CommandLoop();

  // Runs until "quit" or end of input; with command-line words, runs them once.
  void run(int argc, char** argv);

  // Executes one command line; false once the command was "quit".
  bool execute(const std::string& line);

  const Board& board() const { return board_; }

 private:
  // Sets the board unless the FEN is one the engine cannot take.
  bool set_position(std::string_view fen);
  void position(std::string_view args);
  void go(std::string_view args);
  void display();
  void flip();
  void eval();

  Board board_;
  std::unique_ptr<BoardStateList> states_;
  EvalCaches caches_;
  BoardOwner owner_;  // the node counter and caches of the main worker
};

// The "go" command's parameters. `ponder` reports the ponder switch.
GoLimits parse_go(const Board& board, std::string_view args, bool& ponder);
