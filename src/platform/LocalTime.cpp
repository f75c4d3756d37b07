#include "platform/LocalTime.h"

#include <array>
#include <ctime>

namespace vardek::platform {

// Time stamps must go on past 2038.
static_assert(sizeof(std::time_t) >= 8, "time_t must be 64 bits wide");

std::string LocalTimeStampAt(std::int64_t secondsSinceEpoch) {
  const auto moment = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  if (::localtime_r(&moment, &local) == nullptr) return {};
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%m/%d/%y %H:%M:%S %A", &local);
  return {text.data(), length};
}

std::string LocalTimeStamp() { return LocalTimeStampAt(std::time(nullptr)); }

}  // namespace vardek::platform
