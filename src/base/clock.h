#pragma once

#include <chrono>
#include <cstdint>

#if defined(__EMSCRIPTEN__)
// Milliseconds of a clock that every thread of the module reads alike (clock.cpp).
std::int64_t now_ms();
#else
// Milliseconds of a monotonic clock.
inline std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
#endif
