/*
 * Keeps size - 1 threads parked on a condition variable and wakes them for each job by advancing a
 * round number under the lock; the caller works as member 0, then waits until the running count
 * reaches zero.
 */
#include "tools/lib/thread_team.h"

namespace Training {

ThreadTeam::ThreadTeam(int size) : size_(size < 1 ? 1 : size) {
  for (int t = 1; t < size_; ++t) members_.emplace_back(&ThreadTeam::member, this, t);
}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  start_.notify_all();
  for (std::thread& m : members_) m.join();
}

void ThreadTeam::run(const std::function<void(int)>& job) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = &job;
    running_ = size_ - 1;
    ++round_;
  }
  start_.notify_all();
  job(0);
  std::unique_lock<std::mutex> hold(lock_);
  done_.wait(hold, [this] { return running_ == 0; });
  job_ = nullptr;
}

void ThreadTeam::member(int t) {
  unsigned long long seen = 0;
  for (;;) {
    const std::function<void(int)>* job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // The round is compared under the lock, so a member not yet waiting when run() notifies
      // still finds the new job.
      start_.wait(hold, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
      job = job_;
    }
    (*job)(t);
    std::lock_guard<std::mutex> hold(lock_);
    if (--running_ == 0) done_.notify_one();
  }
}

}  // namespace Training
