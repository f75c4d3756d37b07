#include "platform/Sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <array>
#include <memory>

namespace vardek::platform {
namespace {

// Winsock needs starting once per process before the first call; it stays up until exit.
bool WinsockStarted() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

}  // namespace

void ShutDownAndClose(int handle) {
  if (handle < 0 || !WinsockStarted()) return;
  const auto sock = static_cast<SOCKET>(handle);
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
}

std::string LocalHostName() {
  std::array<char, 256> name{};
  if (!WinsockStarted() || ::gethostname(name.data(), static_cast<int>(name.size() - 1)) != 0)
    return {};
  return name.data();
}

std::vector<std::string> IPv4AddressesOf(const std::string& hostName) {
  std::vector<std::string> addresses;
  if (hostName.empty() || !WinsockStarted()) return addresses;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0) return addresses;
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    std::array<char, INET_ADDRSTRLEN> text{};
    auto* address = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr)
      addresses.emplace_back(text.data());
  }
  return addresses;
}

}  // namespace vardek::platform
