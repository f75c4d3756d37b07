#include "platform/LocalTime.h"

#include <time.h>

namespace vardek::platform {

// The 32-bit runtime's time_t is 32 bits wide and ends in 2038: the 64-bit calls work on
// every build.
static_assert(sizeof(__time64_t) == 8, "__time64_t must be 64 bits wide");

bool LocalCalendarAt(std::int64_t secondsSinceEpoch, std::tm& local) {
  const auto moment = static_cast<__time64_t>(secondsSinceEpoch);
  return ::_localtime64_s(&local, &moment) == 0;
}

std::int64_t SecondsSinceEpochNow() { return ::_time64(nullptr); }

}  // namespace vardek::platform
