// The start-up of every program of the project, written once: the engine
// itself, the tests, the tools and the benchmarks.
#pragma once

enum class StartUp {
  // The process-wide tables that boards and evaluations need: board and
  // attack tables, hashing keys, the king-and-pawn bitbase, the endgame rules.
  Tables,
  // Also the program's directories and the option table at its defaults: for
  // a program that starts the workers itself (one that forks first).
  Settings,
  // The engine as it starts for a user interface: all the above, the workers
  // and transposition table the options size, and the tablebases and network
  // they name.
  Engine,
};

// Returns the passes the king-and-pawn bitbase took to build.
int start_up(StartUp what, const char* program_path = "");

// Waits for a running search, then ends the workers.
void shut_down();
