#include "platform/LocalTime.h"

#include <time.h>

#include <array>
#include <ctime>

namespace vardek::platform {

// The 32-bit runtime's time_t is 32 bits wide and ends in 2038: the 64-bit calls work on
// every build.
static_assert(sizeof(__time64_t) == 8, "__time64_t must be 64 bits wide");

std::string LocalTimeStampAt(std::int64_t secondsSinceEpoch) {
  const auto moment = static_cast<__time64_t>(secondsSinceEpoch);
  std::tm local{};
  if (::_localtime64_s(&local, &moment) != 0) return {};
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%m/%d/%y %H:%M:%S %A", &local);
  return {text.data(), length};
}

std::string LocalTimeStamp() { return LocalTimeStampAt(::_time64(nullptr)); }

}  // namespace vardek::platform
