/*
 * Turns the listen setting from the environment into an IPv4 address, and falls back to loopback
 * when it is unset or empty.
 */
#include "socketutil/ListenAddress.h"

#include <cstdlib>

namespace vardek::socketutil {

std::optional<in_addr> ListenAddress(std::string& error) {
  in_addr address{};
  const char* setting = std::getenv(kListenSetting);
  if (setting == nullptr || *setting == '\0') {
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  // inet_pton gives 1 only for a valid dotted IPv4 text.
  if (::inet_pton(AF_INET, setting, &address) != 1) {
    error = std::string(kListenSetting) + "=" + setting + " is not an IPv4 address";
    return std::nullopt;
  }
  return address;
}

}  // namespace vardek::socketutil
