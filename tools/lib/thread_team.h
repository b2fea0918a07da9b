// A fixed team of threads that runs one function on every member and waits
// for all of them: the trainer's passes run many times a second, and starting
// threads for each would cost more than some of the passes.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Training {

class ThreadTeam {
 public:
  explicit ThreadTeam(int size);
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;
  ~ThreadTeam();

  int size() const { return size_; }
  // Calls job(t) for t = 0 .. size - 1, each on its own member (0 is the
  // caller's thread), and returns once every call has.
  void run(const std::function<void(int)>& job);

 private:
  void member(int t);

  int size_;
  std::mutex lock_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  unsigned long long round_ = 0;  // counts run() calls; members wait for it to change
  int running_ = 0;
  bool quit_ = false;
  std::vector<std::thread> members_;
};

}  // namespace Training
