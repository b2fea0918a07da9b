// Who the engine is, how it was built, and where it runs from.
#pragma once

#include <string>

// "Trelwick <version>" and the author credit; the "uci" form puts the credit
// on its own "id author" line.
std::string identity_text(bool for_uci);

// What `trelwick --help` prints.
std::string usage_text();

// The "compiler" reply: compiler, platform and the instruction sets used.
std::string build_report();

struct ProgramPaths {
  std::string program_path;
  std::string working_directory;
  std::string program_directory;  // always ends in "/"

  // The paths of the program started as argv0, from the working directory now.
  static ProgramPaths of(const char* argv0);
};
