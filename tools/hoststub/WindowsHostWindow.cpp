/*
 * Runs a message-only window on a thread of its own and passes messages from WM_USER up to the
 * registered-message range to the receiver, telling posted from sent. The constructor starts the
 * thread and blocks until Run has made the window or failed, so handle_ is settled once it
 * returns. The receiver pointer travels through CreateWindowExW's create parameter into the
 * window's user data. The destructor posts WM_CLOSE, which the loop catches, then joins the
 * thread.
 */
#include "hoststub/WindowsHostWindow.h"

#include <windows.h>

namespace vardek::hoststub {
namespace {

constexpr wchar_t kClassName[] = L"VardekHostStandIn";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Storing the pointer at the first creation message lets later messages find it; any earlier
  // message sees null and goes to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* receiver = reinterpret_cast<WindowsHostWindow::Receiver*>(
      ::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Only WM_USER up to 0xC000 reaches the receiver; system messages keep their default handling.
  if (receiver != nullptr && message >= WM_USER && message < 0xC000) {
    // A message sent from another thread waits for us; a posted one came through the queue.
    const bool posted = ::InSendMessage() == FALSE;
    (*receiver)(posted, message, static_cast<std::uintptr_t>(wParam), static_cast<std::intptr_t>(lParam));
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

WindowsHostWindow::WindowsHostWindow(Receiver receiver) : receiver_(std::move(receiver)) {
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Without the event no thread starts and handle_ stays null.
  if (ready == nullptr) return;
  thread_ = std::thread(&WindowsHostWindow::Run, this, ready);
  ::WaitForSingleObject(ready, INFINITE);  // set on every path of Run
  ::CloseHandle(ready);
}

WindowsHostWindow::~WindowsHostWindow() {
  // Only the WM_CLOSE below makes Run's loop end, so it has to come before the join.
  if (handle_ != nullptr) ::PostMessageW(static_cast<HWND>(handle_), WM_CLOSE, 0, 0);
  if (thread_.joinable()) thread_.join();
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
  // Written before the event is set, so the waiting constructor reads the final value.
  handle_ = window;
  ::SetEvent(static_cast<HANDLE>(ready));
  if (window == nullptr) return;
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Caught before dispatch so the loop ends and the window is destroyed on the thread that made
    // it.
    if (message.message == WM_CLOSE && message.hwnd == window) break;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::DestroyWindow(window);
}

}  // namespace vardek::hoststub
