/*
 * Formats a moment as local "month/day/yy hh:mm:ss Weekday" text with strftime, taking the
 * calendar fields from LocalCalendarAt; when the local time is unavailable the result is an empty
 * string.
 */
#include "platform/LocalTime.h"

#include <array>
#include <ctime>

namespace vardek::platform {

std::string LocalTimeStampAt(std::int64_t secondsSinceEpoch) {
  std::tm local{};
  if (!LocalCalendarAt(secondsSinceEpoch, local)) return {};
  std::array<char, 64> text{};
  const std::size_t length =
      std::strftime(text.data(), text.size(), "%m/%d/%y %H:%M:%S %A", &local);
  return {text.data(), length};
}

std::string LocalTimeStamp() { return LocalTimeStampAt(SecondsSinceEpochNow()); }

}  // namespace vardek::platform
