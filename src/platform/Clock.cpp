/*
 * Holds the driver-wide clock pointer. CurrentClock falls back to the system clock whenever none
 * is installed.
 */
#include "platform/Clock.h"

#include <atomic>

namespace vardek::platform {
namespace {

std::atomic<Clock*> installedClock{nullptr};

}  // namespace

Clock& CurrentClock() {
  Clock* clock = installedClock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : SystemClock();
}

void SetClock(Clock* clock) { installedClock.store(clock, std::memory_order_release); }

}  // namespace vardek::platform
