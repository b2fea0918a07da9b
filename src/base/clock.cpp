#include "base/clock.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// In a browser, the runtime's steady clock on a thread is performance.now()
// shifted by an offset taken when the thread's start message arrived, so a
// thread whose Web Worker took that message late runs behind the thread that
// started the search: the search's elapsed time came out negative. The time
// origin plus performance.now() is one clock for every worker of the page;
// Node's process.hrtime is one clock for the whole process.
EM_JS(double, shared_clock_ms, (), {
  if (typeof process == 'object' && process.hrtime) {
    const t = process.hrtime();
    return t[0] * 1e3 + t[1] / 1e6;
  }
  return performance.timeOrigin + performance.now();
});

std::int64_t now_ms() { return static_cast<std::int64_t>(shared_clock_ms()); }
#endif
