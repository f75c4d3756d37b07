#include "hoststub/win32/WindowsHostWindow.h"

#include <windows.h>

namespace vardek::hoststub {
namespace {

constexpr wchar_t kClassName[] = L"VardekHostStandIn";
// Posted behind the messages to take in; its lParam is the event to set.
constexpr UINT kFlushMessage = 0xBFFF;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == kFlushMessage) {
    ::SetEvent(reinterpret_cast<HANDLE>(lParam));
    return 0;
  }
  auto* receiver =
      reinterpret_cast<WindowsHostWindow::Receiver*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (receiver != nullptr && message >= WM_USER && message < kFlushMessage) {
    // A message sent from another thread waits for us; a posted one came through the queue.
    const bool posted = ::InSendMessage() == FALSE;
    (*receiver)(posted, message, static_cast<std::uintptr_t>(wParam),
                static_cast<std::intptr_t>(lParam));
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

WindowsHostWindow::WindowsHostWindow(Receiver receiver) : receiver_(std::move(receiver)) {
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ready == nullptr) return;
  thread_ = std::thread(&WindowsHostWindow::Run, this, ready);
  ::WaitForSingleObject(ready, INFINITE);  // set on every path of Run
  ::CloseHandle(ready);
}

WindowsHostWindow::~WindowsHostWindow() {
  if (handle_ != nullptr) ::PostMessageW(static_cast<HWND>(handle_), WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
}

void WindowsHostWindow::Flush() const {
  if (handle_ == nullptr) return;
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done == nullptr) return;
  // The queue is first in, first out; a window gone before it gets there ends the wait too.
  if (::PostMessageW(static_cast<HWND>(handle_), kFlushMessage, 0, reinterpret_cast<LPARAM>(done)))
    ::WaitForSingleObject(done, 5000);
  ::CloseHandle(done);
}

void WindowsHostWindow::Run(void* ready) {
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &HostWindowProc;
  windowClass.hInstance = module;
  windowClass.lpszClassName = kClassName;
  ::RegisterClassW(&windowClass);  // a second stand-in finds it registered
  HWND window = ::CreateWindowExW(0, kClassName, L"Vardek host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, module, &receiver_);
  handle_ = window;
  ::SetEvent(static_cast<HANDLE>(ready));
  if (window == nullptr) return;
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_CLOSE && message.hwnd == window) break;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::DestroyWindow(window);
}

bool RunDialogMessageLoop(void* const& activeDialog, const std::function<bool()>& done) {
  constexpr DWORD kCheckMs = 50;
  while (!done()) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, kCheckMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      // Read at each message: the driver changes it as its windows are activated.
      HWND dialog = static_cast<HWND>(activeDialog);
      if (dialog != nullptr && ::IsWindow(dialog) && ::IsDialogMessageW(dialog, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace vardek::hoststub
