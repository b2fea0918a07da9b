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

// The host's callback lives on the module's main thread, one call per line,
// with the line's bytes as written (a NUL or invalid UTF-8 of an echoed
// command included).
EM_JS(void, host_write, (const char* text, std::size_t length), {
  const bytes = HEAPU8.slice(text, text + length);
  for (let start = 0; start <= bytes.length;) {
    let end = bytes.indexOf(10, start);
    if (end < 0) end = bytes.length;
    Module['onOutput'](bytes.subarray(start, end));
    start = end + 1;
  }
});

void hand_over(const std::string& text) { host_write(text.data(), text.size()); }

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
  for (const std::string& line : lines) hand_over(line);
}
#endif

// Under console_lock.
void put(std::string_view text) {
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
  hand_over(std::string(text));
}

}  // namespace

void flush_replies() {
#if defined(__EMSCRIPTEN_PTHREADS__)
  std::lock_guard<std::mutex> guard(console_lock);
  flush_pending();
#endif
}

#else

namespace {

// Under console_lock.
void put(std::string_view text) { std::cout << text << std::endl; }

}  // namespace

void flush_replies() {}

#endif

void write_reply(std::string_view text) {
  std::lock_guard<std::mutex> guard(console_lock);
  put(text);
}
