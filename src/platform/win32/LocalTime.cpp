#include "platform/LocalTime.h"

#include <array>
#include <ctime>

namespace vardek::platform {

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_s(&local, &now);
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%m/%d/%y %H:%M:%S %A", &local);
  return {text.data(), length};
}

}  // namespace vardek::platform
