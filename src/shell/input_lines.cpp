#include "shell/input_lines.h"

#include <condition_variable>
#include <iostream>
#include <mutex>

// Shared with the reader thread, which may outlive the object (see the
// destructor).
struct InputLines::Shared {
  std::mutex lock;
  std::condition_variable changed;
  bool wanted = false;       // the loop waits for a line
  bool reading = false;      // the reader is inside getline
  bool have_line = false;    // `line` holds a line not yet taken
  bool ended = false;        // end of input or a read error
  bool interrupted = false;  // see interrupt
  bool closing = false;      // the reader is to return
  std::string line;
};

void InputLines::read_lines(const std::shared_ptr<Shared>& s) {
  for (;;) {
    std::unique_lock<std::mutex> guard(s->lock);
    s->changed.wait(guard, [&] { return s->wanted || s->closing; });
    if (s->closing) return;
    s->wanted = false;
    s->reading = true;
    guard.unlock();
    std::string line;
    const bool ok = static_cast<bool>(std::getline(std::cin, line));
    guard.lock();
    s->reading = false;
    if (ok) {
      s->line = std::move(line);
      s->have_line = true;
    } else {
      s->ended = true;
    }
    s->changed.notify_all();
    if (!ok) return;
  }
}

InputLines::InputLines() : shared_(std::make_shared<Shared>()) {
  reader_ = std::thread(read_lines, shared_);
}

InputLines::~InputLines() {
  std::unique_lock<std::mutex> guard(shared_->lock);
  shared_->closing = true;
  shared_->changed.notify_all();
  const bool blocked = shared_->reading;
  guard.unlock();
  if (blocked)
    reader_.detach();
  else
    reader_.join();
}

bool InputLines::next(std::string& line) {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> guard(s.lock);
  if (!s.have_line && !s.ended && !s.interrupted) {
    s.wanted = true;
    s.changed.notify_all();
    s.changed.wait(guard, [&] { return s.have_line || s.ended || s.interrupted; });
  }
  if (s.interrupted || !s.have_line) return false;
  line = std::move(s.line);
  s.have_line = false;
  return true;
}

void InputLines::interrupt() {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->interrupted = true;
  shared_->changed.notify_all();
}
