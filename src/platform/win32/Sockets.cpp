/*
 * Winsock-backed socket helpers, each of which first makes sure Winsock is started and does
 * nothing, or returns an empty name, when it is not.
 */
#include "platform/Sockets.h"

#include "platform/win32/SocketApi.h"

#include <array>

namespace vardek::platform {

// The function-local static runs WSAStartup for version 2.2 once and keeps its outcome.
bool SocketsReady() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

void ShutDownAndClose(int handle) {
  if (handle < 0 || !SocketsReady()) return;
  const auto sock = static_cast<SOCKET>(handle);
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
}

std::string LocalHostName() {
  std::array<char, 256> name{};
  // One byte is held back so the name stays zero-ended.
  if (!SocketsReady() || ::gethostname(name.data(), static_cast<int>(name.size() - 1)) != 0)
    return {};
  return name.data();
}

}  // namespace vardek::platform
