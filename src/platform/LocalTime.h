#pragma once

#include <string>

namespace vardek::platform {

// The local date and time as "month/day/yy hh:mm:ss Weekday" (24-hour clock).
std::string LocalTimeStamp();

}  // namespace vardek::platform
