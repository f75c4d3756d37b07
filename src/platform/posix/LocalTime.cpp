/*
 * Supplies the POSIX side of the local time stamps: the current moment from std::time, and local
 * calendar fields from the reentrant localtime_r.
 */
#include "platform/LocalTime.h"

namespace vardek::platform {

// Time stamps must go on past 2038.
static_assert(sizeof(std::time_t) >= 8, "time_t must be 64 bits wide");

bool LocalCalendarAt(std::int64_t secondsSinceEpoch, std::tm& local) {
  const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
  return ::localtime_r(&moment, &local) != nullptr;
}

std::int64_t SecondsSinceEpochNow() { return std::time(nullptr); }

}  // namespace vardek::platform
