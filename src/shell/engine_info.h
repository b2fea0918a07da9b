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
  static inline std::string program_path;
  static inline std::string working_directory;
  static inline std::string program_directory;  // always ends in "/"

  static void init(const char* argv0);
};
