// Standard input, one line at a time, read on a thread of its own so that the
// command loop can wait for the next line and for the end of the engine at
// once: a benchmark's search, on the benchmark's thread, may end the engine
// while the loop waits for input that may never come.
#pragma once

#include <memory>
#include <string>
#include <thread>

class InputLines {
 public:
  InputLines();
  // A read under way (the thread blocked on input that has not come) is left
  // to the operating system to end with the process.
  ~InputLines();
  InputLines(const InputLines&) = delete;
  InputLines& operator=(const InputLines&) = delete;

  // The next line, without its line feed; false at end of input or on a read
  // error, and at once and from then on after `interrupt`. A line is read
  // only when asked for, so that input and replies keep their order (the
  // debug log shows them as they were met).
  bool next(std::string& line);

  // From any thread: makes `next` return false.
  void interrupt();

 private:
  struct Shared;
  static void read_lines(const std::shared_ptr<Shared>& s);
  std::shared_ptr<Shared> shared_;
  std::thread reader_;
};
