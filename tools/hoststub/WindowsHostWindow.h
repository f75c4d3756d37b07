#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace vardek::hoststub {

// The host's main window on Windows: a message-only window on a thread of its own that
// dispatches all the time, so that a message the driver sends from any thread is taken at once.
class WindowsHostWindow {
 public:
  using Receiver =
      std::function<void(bool posted, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

  explicit WindowsHostWindow(Receiver receiver);
  ~WindowsHostWindow();
  WindowsHostWindow(const WindowsHostWindow&) = delete;
  WindowsHostWindow& operator=(const WindowsHostWindow&) = delete;

  // The HWND; null when the window could not be made.
  void* handle() const { return handle_; }

 private:
  void Run(void* ready);

  Receiver receiver_;
  void* handle_ = nullptr;
  std::thread thread_;
};

}  // namespace vardek::hoststub
