/*
 * Resolves a host name to dotted IPv4 text, asking getaddrinfo for IPv4 stream entries only and
 * converting each with inet_ntop.
 */
#include "platform/Sockets.h"

#include <array>
#include <memory>

#include "SocketApi.h"  // posix/ or win32/, as the build chooses

namespace vardek::platform {

std::vector<std::string> IPv4AddressesOf(const std::string& hostName) {
  std::vector<std::string> addresses;
  // An empty name, or a socket layer that is not ready, yields an empty list without any lookup.
  if (hostName.empty() || !SocketsReady()) return addresses;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0) return addresses;
  // The unique_ptr owns the result list, so freeaddrinfo runs on every return path.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    std::array<char, INET_ADDRSTRLEN> text{};
    auto* address = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
    // An entry that fails to convert is skipped, and the remaining entries are still listed.
    if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr)
      addresses.emplace_back(text.data());
  }
  return addresses;
}

}  // namespace vardek::platform
