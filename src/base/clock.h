#pragma once

#include <chrono>
#include <cstdint>

// Milliseconds of a monotonic clock.
inline std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
