/*
 * Keeps one native thread asleep between searches and hands it a context for each. busy_ carries
 * the whole exchange under lock_: wake_up() sets it, the loop clears it when the search returns,
 * and wait_idle() waits for that.
 */
#include "search/worker_thread.h"

#include "search/worker.h"

namespace {
// Deep searches recurse with sizeable frames: give them room.
constexpr std::size_t WorkerStackSize = 8 * 1024 * 1024;
}  // namespace

Status WorkerThread::start() {
  if constexpr (!Platform::HasThreads) {
    busy_ = false;  // the worker runs on its caller's thread, in wake_up
    return Status::ok();
  }
  if (!os_thread_.start(&WorkerThread::entry, this, WorkerStackSize))
    return Status::error("the system refused search thread " +
                         std::to_string(worker_.worker_index + 1));
  // Set before the wait, since wait_idle() returns at once without it. busy_ begins true, so the
  // wait lasts until the new thread has reached its loop.
  started_ = true;
  wait_idle();
  return Status::ok();
}

WorkerThread::~WorkerThread() {
  if (!started_) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
    // The loop sleeps on busy_, so quit_ alone would not get it past its wait.
    busy_ = true;
  }
  wake_.notify_all();
  os_thread_.join();
}

void WorkerThread::entry(void* self) { static_cast<WorkerThread*>(self)->wait_loop(); }

void WorkerThread::wait_loop() {
  while (true) {
    std::unique_lock<std::mutex> guard(lock_);
    busy_ = false;
    // Every waiter: the thread and those waiting for it share one condition.
    wake_.notify_all();
    wake_.wait(guard, [&] { return busy_; });
    if (quit_) return;
    // The lock is released for the search so that busy() and wait_idle() can take it meanwhile.
    guard.unlock();
    worker_.run_search(*context_);
  }
}

void WorkerThread::wake_up(const SearchContext& ctx) {
  if constexpr (!Platform::HasThreads) {
    busy_ = true;
    worker_.run_search(ctx);
    busy_ = false;
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Only the address is kept, so the context must outlive the search.
  context_ = &ctx;
  busy_ = true;
  wake_.notify_all();
}

void WorkerThread::wait_idle() {
  if (!started_) return;
  std::unique_lock<std::mutex> guard(lock_);
  wake_.wait(guard, [&] { return !busy_; });
}

bool WorkerThread::busy() {
  std::lock_guard<std::mutex> guard(lock_);
  return busy_;
}
