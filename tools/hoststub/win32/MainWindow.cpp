#include "hoststub/MainWindow.h"

#include "hoststub/win32/WindowsHostWindow.h"

namespace vardek::hoststub {

struct MainWindow::SystemWindow {
  explicit SystemWindow(Receiver receiver) : window(std::move(receiver)) {}
  WindowsHostWindow window;
};

MainWindow::MainWindow(HostWindow& record, Receiver receiver)
    : record_(record), receiver_(std::move(receiver)) {}

MainWindow::~MainWindow() = default;

// The driver's messages go to a real window.
std::uintptr_t MainWindow::Handle() {
  if (!system_) system_ = std::make_unique<SystemWindow>(receiver_);
  return reinterpret_cast<std::uintptr_t>(system_->window.handle());
}

// Posted messages reach the window through its queue: take in all posted so far.
void MainWindow::Flush() const {
  if (system_) system_->window.Flush();
}

}  // namespace vardek::hoststub
