// What a match plays: the engines with their limits, the openings, the
// adjudication and the output, as read from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/match_statistics.h"

namespace Match {

struct SearchLimits {
  // A clock: base and increment in ms; moves_per_period > 0 adds the base
  // again after that many moves.
  bool clock = false;
  std::int64_t base_ms = 0, increment_ms = 0;
  int moves_per_period = 0;
  std::int64_t nodes = 0;
  int depth = 0;
  std::int64_t movetime_ms = 0;
  bool any() const { return clock || nodes || depth || movetime_ms; }
  std::string text() const;  // "tc=10+0.1 nodes=5000", for the header and the PGN
};

struct EngineSetup {
  std::string command, directory, name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> options;  // UCI name, value
  SearchLimits limits;
};

struct Adjudication {
  bool draw = false;
  int draw_move_number = 40, draw_move_count = 8, draw_score = 10;
  bool resign = false;
  int resign_move_count = 3, resign_score = 600;
  bool resign_two_sided = true;
  int max_moves = 0;   // full moves from the opening position; 0: no limit
  std::string syzygy;  // tablebase directories; empty: none
};

struct Settings {
  std::vector<EngineSetup> engines;
  int games = 0;  // per pairing, even; 0 until defaulted
  int concurrency = 1;
  std::string openings, format;  // format "epd" or "pgn"
  bool random_order = false;
  std::uint64_t seed = 0;
  bool seed_given = false;
  int opening_start = 1;
  bool chess960 = false, xfen = false, restart = false;
  std::int64_t time_margin_ms = 50, stop_grace_ms = 1000;
  std::int64_t hang_timeout_ms = 60000, uci_timeout_ms = 10000;
  Adjudication adjudication;
  std::optional<Tools::SprtBounds> sprt;
  std::string pgn, json, log, event = "match";
  std::string resume;  // the journal of a match that may go on later
  bool pgn_comments = true, quiet = false;
  int report_every = 0, last_lines = 10;

  // Slurm: the array's size, its shared folder and more sbatch words.
  int slurm_tasks = 0;
  std::string slurm_dir, sbatch_args, combine;
  std::string array_task_dir;  // set in a task of the array: its folder
};

// Reads the command line; on a mistake writes it with a hint to standard
// error and ends with status 2, on --help prints the usage and ends with 0.
Settings parse_command_line(int argc, char** argv);

// The words of a command line again, for the tasks of a job array: the
// Slurm options left out.
std::vector<std::string> task_arguments(int argc, char** argv);

// The words of a command line that decide its games, for a journal: its
// outputs, concurrency, length and seed left out.
std::vector<std::string> match_identity(int argc, char** argv);

}  // namespace Match
