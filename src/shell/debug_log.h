// Copies everything read from standard input and written to standard output
// into a file, each line marked ">> " (in) or "<< " (out).
#pragma once

#include <string>

namespace DebugLog {
// Starts logging to the named file, or stops when the name is empty. A second
// name while logging is ignored. A file that cannot be opened ends the program.
void start(const std::string& file_name);
}  // namespace DebugLog
