#include "shell/debug_log.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <streambuf>

#include "base/console.h"
#include "base/platform.h"

namespace {

// Shared by both directions so that each line of the file gets one prefix.
std::atomic<int> last_logged_char{'\n'};
// The command thread logs what it reads while a searching worker logs what it
// writes: both put characters into the one file buffer.
std::mutex log_lock;

// Forwards to a stream buffer and copies every character to the log.
class Tie : public std::streambuf {
 public:
  Tie(std::streambuf* forwarded, std::streambuf* log) : forwarded_(forwarded), log_(log) {}

  std::streambuf* forwarded() const { return forwarded_; }

 protected:
  int sync() override {
    {
      std::lock_guard<std::mutex> guard(log_lock);
      log_->pubsync();
    }
    return forwarded_->pubsync();
  }
  int overflow(int c) override { return log(forwarded_->sputc(static_cast<char>(c)), "<< "); }
  int underflow() override { return forwarded_->sgetc(); }
  int uflow() override { return log(forwarded_->sbumpc(), ">> "); }

 private:
  int log(int c, const char* prefix) {
    if (c == traits_type::eof()) return c;
    std::lock_guard<std::mutex> guard(log_lock);
    if (last_logged_char.load() == '\n') log_->sputn(prefix, 3);
    int written = log_->sputc(static_cast<char>(c));
    last_logged_char.store(written);
    return written;
  }

  std::streambuf* forwarded_;
  std::streambuf* log_;
};

struct Log {
  Log() : in(std::cin.rdbuf(), file.rdbuf()), out(std::cout.rdbuf(), file.rdbuf()) {}
  std::ofstream file;
  Tie in, out;
};

// Never destroyed, so the exit handler can still close it.
Log& the_log() {
  static Log* log = [] {
    Log* created = new Log;
    std::atexit([] { DebugLog::start(""); });
    return created;
  }();
  return *log;
}

}  // namespace

bool DebugLog::start(const std::string& file_name) {
  Log& log = the_log();
  // A searching worker may be writing a reply: swap the buffers between replies.
  std::lock_guard<std::mutex> guard(console_lock);
  if (!file_name.empty() && !log.file.is_open()) {
    // Only a regular file, or a new one: opening a FIFO blocks until a reader comes.
    if (Platform::is_other_than_a_file(file_name)) return false;
    log.file.open(file_name, std::ios::out | std::ios::trunc);
    if (!log.file.is_open()) return false;
    std::cin.rdbuf(&log.in);
    std::cout.rdbuf(&log.out);
  } else if (file_name.empty() && log.file.is_open()) {
    std::cout.rdbuf(log.out.forwarded());
    std::cin.rdbuf(log.in.forwarded());
    log.file.close();
  }
  return true;
}
