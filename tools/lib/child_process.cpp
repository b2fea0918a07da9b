/*
 * Starts a program with pipes on its three standard streams, passes text in, hands output to a
 * callback and collects the exit status. Once start() has filled in the process id and the
 * parent's pipe ends, a descriptor of -1 marks a closed stream, and write() and read() go by that.
 * wait() and ended() share one cached result, because a child can be reaped only once.
 */
#include "tools/lib/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace Tools {

// The last PATH= entry in env wins over the inherited one. With PATH=/a:/b and program "x", /a/x
// is tried first, then /b/x.
std::string program_file(const std::string& program, const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return program;
  const char* inherited = std::getenv("PATH");
  std::string path = inherited ? inherited : "";
  for (const std::string& e : env)
    if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string file = (dir.empty() ? "." : dir) + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return program;
}

ChildProcess::~ChildProcess() {
  // The kill comes first, as wait() would otherwise block for as long as the child cared to run.
  if (pid_ > 0 && !reaped_) {
    kill();
    wait();
  }
  close_input();
  for (int& fd : streams_)
    if (fd >= 0) close(fd), fd = -1;
}

bool ChildProcess::start(const ProcessLaunch& launch, std::string& error) {
  std::vector<std::string> words = {launch.program};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, so words must be complete before this loop and
  // outlive the spawn.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Including the '=' makes the whole name match: an added PATH=/b replaces PATH=/a but leaves
    // PATHS=/c alone.
    for (const std::string& added : launch.env) replaced |= added.rfind(name + "=", 0) == 0;
    if (!replaced) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), launch.env.begin(), launch.env.end());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string file = program_file(launch.program, launch.env);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC)) {
    error = std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC)) {
    error = std::strerror(errno);
    close(in[0]), close(in[1]);
    return false;
  }
  if (pipe2(err, O_CLOEXEC)) {
    error = std::strerror(errno);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copies, so only these three stay open.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!launch.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, launch.directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, and the signals we ignore (SIGPIPE) at their defaults.
  sigset_t defaults;
  sigemptyset(&defaults);
  // Ignored signals stay ignored across exec, unlike handled ones, so they have to be reset
  // explicitly.
  for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 means a new group numbered after the child's own pid, which is what lets kill()
  // address it as -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, hence strerror(failed) below and not errno.
  const int failed =
      posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop the child's ends: while it held out[1] or err[1], read() would never see
  // the end of that stream.
  for (int fd : {in[0], out[1], err[1]}) close(fd);
  if (failed) {
    error = "cannot start " + launch.program + ": " + std::strerror(failed);
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    return false;
  }
  // An engine that died must fail its game, not end this program.
  signal(SIGPIPE, SIG_IGN);
  pid_ = pid;
  reaped_ = false;
  signal_ = 0;
  input_ = in[1];
  streams_[0] = out[0];
  streams_[1] = err[0];
  return true;
}

bool ChildProcess::write(std::string_view text) {
  while (input_ >= 0 && !text.empty()) {
    // A pipe may take only part of the text. If 4096 of 5000 bytes go, the loop comes round with
    // the remaining 904, blocking while the pipe is full.
    const ssize_t n = ::write(input_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return input_ >= 0;
}

void ChildProcess::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

void ChildProcess::close_output() {
  if (streams_[0] >= 0) close(streams_[0]);
  streams_[0] = -1;
}

bool ChildProcess::read(int timeout_ms, const std::function<void(Stream, std::string_view)>& sink) {
  // poll skips negative descriptors, so a closed stream needs no special case. A timeout or an
  // interrupted poll returns true, meaning only that the streams are still open.
  pollfd fds[2] = {{streams_[0], POLLIN, 0}, {streams_[1], POLLIN, 0}};
  if (fds[0].fd < 0 && fds[1].fd < 0) return false;
  if (poll(fds, 2, timeout_ms) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    // A hang-up is read as well: buffered output may remain, and only a read of 0 bytes shows the
    // end.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(streams_[i]);
      streams_[i] = -1;
      continue;
    }
    // The view points into the local buffer, so the sink must copy whatever it keeps.
    sink(i == 0 ? Output : Error, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return streams_[0] >= 0 || streams_[1] >= 0;
}

void ChildProcess::kill() {
  // After reaping, the pid may be reused by the system, so no signal is sent then.
  if (pid_ > 0 && !reaped_) ::kill(-pid_, SIGKILL);
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -1;
  if (!reaped_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return status_;
}

bool ChildProcess::ended(int& status) {
  if (pid_ <= 0) return false;
  if (!reaped_) {
    int raw = 0;
    // WNOHANG yields 0 while the child runs; status is then left untouched.
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    reaped_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    signal_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  }
  status = status_;
  return true;
}

}  // namespace Tools
