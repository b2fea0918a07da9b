#include "shell/console.h"

#include <iostream>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#include <emscripten/threading.h>

#include <string>
#include <vector>
#endif

std::mutex console_lock;

#if defined(__EMSCRIPTEN__)

namespace {

// The host's callback lives on the module's main thread, one call per line.
EM_JS(void, host_write, (const char* text), {
  for (const line of UTF8ToString(text).split('\n')) Module['onOutput'](line);
});

#if defined(__EMSCRIPTEN_PTHREADS__)
// A search thread must never wait for the main thread, which may be waiting
// for the search: its replies queue here and the main thread hands them over
// from its event loop, or before its own next reply, so the order holds.
std::mutex pending_lock;
std::vector<std::string> pending;

void flush_pending() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> guard(pending_lock);
    lines.swap(pending);
  }
  for (const std::string& line : lines) host_write(line.c_str());
}
#endif

}  // namespace

void write_reply(std::string_view text) {
  std::lock_guard<std::mutex> guard(console_lock);
#if defined(__EMSCRIPTEN_PTHREADS__)
  if (!emscripten_is_main_runtime_thread()) {
    bool first;
    {
      std::lock_guard<std::mutex> queue_guard(pending_lock);
      first = pending.empty();
      pending.emplace_back(text);
    }
    if (first) emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, flush_pending);
    return;
  }
  flush_pending();
#endif
  host_write(std::string(text).c_str());
}

void flush_replies() {
#if defined(__EMSCRIPTEN_PTHREADS__)
  std::lock_guard<std::mutex> guard(console_lock);
  flush_pending();
#endif
}

#else

void write_reply(std::string_view text) {
  std::lock_guard<std::mutex> guard(console_lock);
  std::cout << text << std::endl;
}

void flush_replies() {}

#endif
