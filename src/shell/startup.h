// The start-up of every program of the project, written once: the engine
// itself, the tests, the tools and the benchmarks.
#pragma once

// The process-wide tables that boards, evaluations and tablebase probes
// need, built once and read-only afterwards: board and attack tables,
// hashing keys, the king-and-pawn bitbase, the endgame rules, the tablebase
// index tables. Returns the passes the king-and-pawn bitbase took to build.
// Engines (shell/engine.h) are made after it.
int start_up();
