#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace vardek::test {

// Virtual time for the driver while it is installed: sleeps return at once and advance
// the time; every counter read advances it by one microsecond so busy waits end.
class FakeClock final : public platform::Clock {
 public:
  FakeClock() { platform::SetClock(this); }
  ~FakeClock() override { platform::SetClock(nullptr); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void SleepMs(std::uint32_t milliseconds) override {
    {
      const std::lock_guard lock(mutex_);
      sleeps_.push_back(milliseconds);
    }
    nanoseconds_ += std::int64_t{milliseconds} * 1'000'000;
  }
  std::int64_t Counter() override { return nanoseconds_ += 1'000; }
  std::int64_t Frequency() override { return 1'000'000'000; }

  std::vector<std::uint32_t> sleeps() const {
    const std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::int64_t elapsedNanoseconds() const { return nanoseconds_; }

 private:
  std::atomic<std::int64_t> nanoseconds_{0};
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> sleeps_;
};

}  // namespace vardek::test
