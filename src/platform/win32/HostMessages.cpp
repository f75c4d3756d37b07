// The host's window is a real window: its messages go through the system.
#include <windows.h>

#include "platform/HostUi.h"

namespace vardek::platform {

// Queues the message for the window's thread and returns at once, without waiting for it to be
// handled; a null window drops it with no system call.
void PostHostMessage(void* window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
  if (window != nullptr)
    ::PostMessageW(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
                   static_cast<LPARAM>(lParam));
}

// Waits until the window procedure has handled the message and passes its result back; a null
// window gives 0 with no system call.
std::intptr_t SendHostMessage(void* window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
  if (window == nullptr) return 0;
  return static_cast<std::intptr_t>(::SendMessageW(static_cast<HWND>(window), message,
                                                   static_cast<WPARAM>(wParam),
                                                   static_cast<LPARAM>(lParam)));
}

}  // namespace vardek::platform
