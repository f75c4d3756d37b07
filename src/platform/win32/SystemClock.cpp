#include <windows.h>

#include "platform/Clock.h"

namespace vardek::platform {
namespace {

// Sleep for the waits, the performance counter for the microsecond ones.
class PerformanceClock final : public Clock {
 public:
  void SleepMs(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
  std::int64_t Counter() override {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
  }
  std::int64_t Frequency() override {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
  }
};

}  // namespace

Clock& SystemClock() {
  static PerformanceClock clock;
  return clock;
}

}  // namespace vardek::platform
