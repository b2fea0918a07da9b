// Copies everything read from standard input and written to standard output
// into a file, each line marked ">> " (in) or "<< " (out).
#pragma once

#include <string>

namespace DebugLog {
// Starts logging to the named file, or stops when the name is empty. A second
// name while logging is ignored. False when the file cannot be opened; the log
// then stays off.
bool start(const std::string& file_name);
}  // namespace DebugLog
