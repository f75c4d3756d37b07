#pragma once

#include <chrono>

namespace vardek::platform {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a wait never ends before its
// limit; 0 once it has passed.
inline int RemainingMs(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace vardek::platform
