#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "vardek/host_interface.h"

namespace vardek::hoststub {

// The host's main window, where the driver's messages go: the stand-in's own window record on
// POSIX, a window of the system on Windows (posix/MainWindow.cpp, win32/MainWindow.cpp).
class MainWindow {
 public:
  using Receiver = std::function<void(bool posted, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam)>;

  // record: the stand-in's window record, whose post and send it serves itself.
  MainWindow(HostWindow& record, Receiver receiver);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The handle the host hands to the driver; the system's window is made on first use.
  std::uintptr_t Handle();
  // Returns once every message posted so far has reached the receiver.
  void Flush() const;

 private:
  struct SystemWindow;

  HostWindow& record_;
  Receiver receiver_;
  std::unique_ptr<SystemWindow> system_;  // its thread records until it goes
};

}  // namespace vardek::hoststub
