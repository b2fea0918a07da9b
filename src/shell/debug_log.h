// Copies an engine's conversation into a file: each line it executes marked
// ">> ", each line it replies marked "<< ".
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

class DebugLog {
 public:
  // Starts logging to the named file, or stops when the name is empty. A
  // second name while logging is ignored. False when the file cannot be
  // opened; the log then stays off.
  bool start(const std::string& file_name);

  // A command line read, and a reply written (of one or more lines). From
  // any thread; nothing happens while the log is off.
  void input(std::string_view line) { write(">> ", line); }
  void output(std::string_view text) { write("<< ", text); }

 private:
  void write(const char* prefix, std::string_view text);

  std::mutex lock_;  // the command thread and a searching worker both write
  std::ofstream file_;
  bool open_ = false;
};
