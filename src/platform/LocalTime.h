#pragma once

#include <cstdint>
#include <string>

namespace vardek::platform {

// The local date and time as "month/day/yy hh:mm:ss Weekday" (24-hour clock).
std::string LocalTimeStamp();
// The same for a moment given in seconds since 1970-01-01 UTC.
std::string LocalTimeStampAt(std::int64_t secondsSinceEpoch);

}  // namespace vardek::platform
