#include "hoststub/MainWindow.h"

namespace vardek::hoststub {

// No system window here: the driver posts and sends through the record.
struct MainWindow::SystemWindow {};

MainWindow::MainWindow(HostWindow& record, Receiver receiver)
    : record_(record), receiver_(std::move(receiver)) {}

MainWindow::~MainWindow() = default;

std::uintptr_t MainWindow::Handle() { return reinterpret_cast<std::uintptr_t>(&record_); }

void MainWindow::Flush() const {}

}  // namespace vardek::hoststub
