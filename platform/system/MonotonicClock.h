// Milliseconds of the monotonic clock, for the window timers of the real loops.
#pragma once

#include <chrono>
#include <cstdint>

inline std::int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
