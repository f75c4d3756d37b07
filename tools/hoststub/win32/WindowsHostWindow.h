#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace vardek::hoststub {

// The host's main window on Windows: a message-only window on a thread of its own that
// dispatches all the time, so that a message the driver sends from any thread is taken at once.
class WindowsHostWindow {
 public:
  using Receiver = std::function<void(bool posted, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam)>;

  explicit WindowsHostWindow(Receiver receiver);
  ~WindowsHostWindow();
  WindowsHostWindow(const WindowsHostWindow&) = delete;
  WindowsHostWindow& operator=(const WindowsHostWindow&) = delete;

  // The HWND; null when the window could not be made.
  void* handle() const { return handle_; }
  // Returns once every message posted before the call has reached the receiver.
  void Flush() const;

 private:
  void Run(void* ready);

  Receiver receiver_;
  void* handle_ = nullptr;
  std::thread thread_;
};

// The host's message loop on the calling thread. Keyboard messages go to the dialog manager
// of the active modeless dialog first (the window the driver names in the host's
// active-dialog variable), so that Tab and Shift+Tab move between its controls, Enter presses
// its default button and Esc cancels it. Runs until done() holds, checked after every message
// and at least every 50 ms; false when WM_QUIT ended it (the quit is posted again for the
// loop outside).
bool RunDialogMessageLoop(void* const& activeDialog, const std::function<bool()>& done);

}  // namespace vardek::hoststub
