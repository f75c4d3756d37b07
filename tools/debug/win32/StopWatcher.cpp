#include <windows.h>

#include <atomic>

#include "debug/StopWatcher.h"

namespace vardek::debug {
namespace {

std::atomic<HANDLE> interruptEvent{nullptr};
std::atomic<bool> armed{false};

// Runs on a thread of its own that the system starts for the console event.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const HANDLE interrupt = interruptEvent.load();
  if (interrupt != nullptr && armed.load()) ::SetEvent(interrupt);
  return TRUE;  // outside a go, Ctrl-C does nothing
}

}  // namespace

StopWatcher::StopWatcher()
    : interrupt_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      quit_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  interruptEvent = static_cast<HANDLE>(interrupt_);
  ::SetConsoleCtrlHandler(&OnControl, TRUE);
}

StopWatcher::~StopWatcher() {
  Disarm();
  ::SetConsoleCtrlHandler(&OnControl, FALSE);
  interruptEvent = nullptr;
  for (void* event : {interrupt_, quit_})
    if (event != nullptr) ::CloseHandle(static_cast<HANDLE>(event));
}

// The lines typed during a watch are not read here: the console's plain lines wait for the
// prompt.
void StopWatcher::Arm(Stop stop, std::chrono::milliseconds limit, Lines /*lines*/) {
  Disarm();
  if (interrupt_ == nullptr || quit_ == nullptr) return;
  ::ResetEvent(static_cast<HANDLE>(interrupt_));
  ::ResetEvent(static_cast<HANDLE>(quit_));
  armed = true;
  thread_ = std::thread(&StopWatcher::Watch, this, std::move(stop), limit, Lines{});
}

void StopWatcher::Disarm() {
  armed = false;
  if (!thread_.joinable()) return;
  ::SetEvent(static_cast<HANDLE>(quit_));
  thread_.join();
}

void StopWatcher::Watch(Stop stop, std::chrono::milliseconds limit, Lines /*lines*/) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool limitPassed = false;
  const HANDLE events[2] = {static_cast<HANDLE>(quit_), static_cast<HANDLE>(interrupt_)};
  while (true) {
    DWORD timeout = INFINITE;
    if (limit.count() > 0 && !limitPassed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      timeout = static_cast<DWORD>(std::max<long long>(left.count(), 0));
    }
    const DWORD woken = ::WaitForMultipleObjects(2, events, FALSE, timeout);
    if (woken == WAIT_TIMEOUT) {
      limitPassed = true;  // one stop for the limit; Ctrl-C can still send more
      stop(true);
      continue;
    }
    if (woken != WAIT_OBJECT_0 + 1) return;  // the end of the watch, or a failed wait
    stop(false);
  }
}

}  // namespace vardek::debug
