// On POSIX the host's window is a HostWindow record with its own post and send functions.
#include "platform/HostUi.h"

namespace vardek::platform {

void PostHostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* host = static_cast<HostWindow*>(window);
  if (host != nullptr && host->post != nullptr) host->post(host, message, wParam, lParam);
}

intptr_t SendHostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* host = static_cast<HostWindow*>(window);
  return host != nullptr && host->send != nullptr ? host->send(host, message, wParam, lParam) : 0;
}

}  // namespace vardek::platform
