/*
 * Provides the process-wide Clock on POSIX, backed by std::chrono::steady_clock; one
 * function-local static instance serves every SystemClock call.
 */
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace vardek::platform {
namespace {

class SteadyClock final : public Clock {
 public:
  void SleepMs(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  std::int64_t Counter() override {
    return std::chrono::steady_clock::now().time_since_epoch().count();
  }
  std::int64_t Frequency() override {
    using Period = std::chrono::steady_clock::period;
    // Gives ticks per second from the clock's period; a nanosecond period of 1/1000000000 gives
    // 1000000000.
    return Period::den / Period::num;
  }
};

}  // namespace

Clock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace vardek::platform
