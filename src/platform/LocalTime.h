#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vardek::platform {

// The local date and time as "month/day/yy hh:mm:ss Weekday" (24-hour clock).
std::string LocalTimeStamp();
// The same for a moment given in seconds since 1970-01-01 UTC.
std::string LocalTimeStampAt(std::int64_t secondsSinceEpoch);

// The system's side of the two: the local calendar time of a moment (false when the system
// cannot give it), and the moment now, both in seconds since 1970-01-01 UTC.
bool LocalCalendarAt(std::int64_t secondsSinceEpoch, std::tm& local);
std::int64_t SecondsSinceEpochNow();

}  // namespace vardek::platform
