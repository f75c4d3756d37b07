/*
 * POSIX socket helpers: closing a socket after shutting down both directions, and reading the host
 * name.
 */
#include "platform/Sockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace vardek::platform {

void ShutDownAndClose(int handle) {
  if (handle < 0) return;
  ::shutdown(handle, SHUT_RDWR);
  ::close(handle);
}

std::string LocalHostName() {
  std::array<char, 256> name{};
  // The last array byte is never written and stays zero, so the name is terminated even when
  // truncated.
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

}  // namespace vardek::platform
