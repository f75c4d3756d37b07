#pragma once

#include <cstdint>

namespace vardek::platform {

// Time source of the driver. Every sleep and busy wait goes through the current clock so
// that tests can replace long waits with virtual time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void SleepMs(std::uint32_t milliseconds) = 0;
  // A monotonic counter and its ticks per second (the performance counter).
  virtual std::int64_t Counter() = 0;
  virtual std::int64_t Frequency() = 0;
};

// The real clock: std::chrono and std::this_thread.
Clock& SystemClock();

Clock& CurrentClock();
// Installs a clock for the whole driver; null restores the system clock.
void SetClock(Clock* clock);

inline void Sleep(std::uint32_t milliseconds) { CurrentClock().SleepMs(milliseconds); }

}  // namespace vardek::platform
