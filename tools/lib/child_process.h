// A program run as a child process with pipes on its standard streams: the
// engine in the tests' conversations and the engines of a match. It is
// started with posix_spawn, which allocates nothing in the child, so it is
// safe in a process that runs threads, and every pipe is close-on-exec so
// that children started at the same time from other threads do not inherit
// each other's ends. The child leads its own process group: killing it also
// ends what it started (an adapter's engine, say).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tools {

struct ProcessLaunch {
  // Looked up in the PATH of `env` (else ours) when it has no '/'; the child
  // sees it as given, as from a shell.
  std::string program;
  std::vector<std::string> args = {};  // the words after the program
  std::vector<std::string> env = {};   // NAME=VALUE, replacing or adding to ours
  std::string directory = {};          // working directory; empty: ours
};

class ChildProcess {
 public:
  enum Stream { Output = 1, Error = 2 };

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills a child still running and reaps it.
  ~ChildProcess();

  // False, with the reason, when the program cannot be started (not found,
  // not executable, a missing directory).
  bool start(const ProcessLaunch& launch, std::string& error);
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // False when the child no longer reads its input.
  bool write(std::string_view text);
  void close_input();
  // Stops reading its standard output: its writes there fail from now on.
  void close_output();

  // Waits at most `timeout_ms` (0: not at all) for output and hands each
  // piece that came to `sink` with its stream. False once both streams are
  // closed, the child having ended or closed them.
  bool read(int timeout_ms, const std::function<void(Stream, std::string_view)>& sink);

  // SIGKILL to the child's process group.
  void kill();
  // The exit status, or -1 when it died of a signal; waits for the end.
  int wait();
  // True, with the status as from wait(), when the child has ended.
  bool ended(int& status);
  // The signal that ended the child, 0 if none did (or it has not ended).
  int end_signal() const { return signal_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int streams_[2] = {-1, -1};
  bool reaped_ = false;
  int status_ = -1;
  int signal_ = 0;
};

// The file a program name stands for, as a shell would find it; the name
// itself when it has a '/' or is not found.
std::string program_file(const std::string& program, const std::vector<std::string>& env = {});

}  // namespace Tools
