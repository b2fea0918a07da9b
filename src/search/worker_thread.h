// The native thread that runs one worker's searches: it sleeps on its own
// mutex and condition variable between searches, and is woken for each.
// Without threads (WebAssembly without shared memory) a search runs on the
// caller's thread, inside wake_up.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/platform.h"
#include "base/status.h"

class Worker;
struct SearchContext;

class WorkerThread {
 public:
  explicit WorkerThread(Worker& worker) : worker_(worker) {}
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  // Ends the native thread, once its search is over.
  ~WorkerThread();

  // Starts the native thread; fails when the system refuses it.
  Status start();
  // Runs the worker's part of the search on the thread.
  void wake_up(const SearchContext& ctx);
  // Waits until the search the thread runs, if any, is over.
  void wait_idle();
  // Whether a search runs (for a caller that must not wait).
  bool busy();

 private:
  static void entry(void* self);
  void wait_loop();

  Worker& worker_;
  std::mutex lock_;
  std::condition_variable wake_;            // with lock_, for busy_ and quit_, both ways
  const SearchContext* context_ = nullptr;  // of the search woken for
  bool quit_ = false;
  bool busy_ = true;
  bool started_ = false;
  Platform::NativeThread os_thread_;
};
