// Keyboard navigation in the driver's modeless window as the host stand-in's message loop
// serves it: the deliverable is loaded through the host stand-in, its driver options window
// opened from the menu, and a second thread types on the keyboard (Tab, Shift+Tab, Space,
// Enter, Esc) while the stand-in's loop runs.
//
//   vardek-keyboard-test DRIVER.dll
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "WindowProbe.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "hoststub/win32/WindowsHostWindow.h"

namespace {

using vardek::hoststub::DriverLibrary;
using vardek::hoststub::HostStandIn;
using vardek::hoststub::RunDialogMessageLoop;
using vardek::wintest::WindowProbe;

constexpr DWORD kAppearLimitMs = 15000;
constexpr DWORD kSettleMs = 300;
constexpr int kDisassembleValidOnly = 5009;
constexpr int kSaveRomCache = 5010;
constexpr int kLogCommand = 5017;
constexpr const wchar_t* kSaveTitle = L"Save ROM Cache As ...... ";

int failures = 0;

void Expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Keys as the keyboard sends them: to the window that has the focus, through the queue of
// the thread that owns it.
void Press(WORD key, bool shift = false) {
  INPUT keys[4]{};
  int count = 0;
  auto add = [&](WORD k, bool up) {
    keys[count].type = INPUT_KEYBOARD;
    keys[count].ki.wVk = k;
    keys[count].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ++count;
  };
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  ::SendInput(static_cast<UINT>(count), keys, sizeof(INPUT));
  ::Sleep(kSettleMs);
}

// The keyboard goes to the active window: wait until the window is it (the system activates
// it on its own time after another window closed).
void BringToFront(HWND window) {
  for (int i = 0; i < 100 && ::GetForegroundWindow() != window; ++i) {
    ::SetForegroundWindow(window);
    ::Sleep(50);
  }
  Expect(::GetForegroundWindow() == window, "the options window is the active one");
  ::Sleep(kSettleMs);
}

int FocusId(const WindowProbe& dialog) {
  HWND focus = dialog.Focus();
  return focus != nullptr ? ::GetDlgCtrlID(focus) : 0;
}

MenuEntry* FindEntry(MenuEntry* menu, const char* text) {
  for (MenuEntry* e = menu; e != nullptr && e->kind != -1; ++e)
    if (e->text != nullptr && std::strcmp(e->text, text) == 0 && e->slot != nullptr) return e;
  return nullptr;
}

// Opens the options window from the menu and runs the stand-in's loop until the user's
// thread is done with it.
void WithOptionsWindow(HostStandIn& host, MenuEntry& entry, void (*user)(HWND)) {
  std::atomic<bool> done{false};
  std::thread player([&] {
    HWND window = WindowProbe::WaitForDialog(L"Driver Options", kAppearLimitMs);
    Expect(window != nullptr, "the options window opens");
    if (window != nullptr) {
      BringToFront(window);
      user(window);
    }
    done = true;
  });
  entry.function(&entry);
  RunDialogMessageLoop(host.activeDialog, [&] { return done.load(); });
  player.join();
}

void Keyboard(HWND window) {
  const WindowProbe dialog(window);
  auto focusIs = [&](int id, const std::string& what) {
    const int focus = FocusId(dialog);
    Expect(focus == id, what + ": the focus is on " + std::to_string(focus));
  };
  focusIs(kDisassembleValidOnly, "the focus starts on the first box");
  Press(VK_TAB);
  focusIs(kSaveRomCache, "Tab moves to the next control");
  Press(VK_TAB);
  focusIs(kLogCommand, "Tab moves on to the last control");
  Press(VK_TAB);
  focusIs(kDisassembleValidOnly, "Tab wraps round to the first");
  Press(VK_TAB, true);
  focusIs(kLogCommand, "Shift+Tab moves back");
  const int before = dialog.Check(kLogCommand);
  Press(VK_SPACE);
  Expect(dialog.Check(kLogCommand) != before, "Space ticks the box with the focus");
  Press(VK_SPACE);
  Press(VK_TAB, true);
  focusIs(kSaveRomCache, "Shift+Tab reaches the button");
  Press(VK_RETURN);
  HWND save = WindowProbe::WaitForDialog(kSaveTitle, kAppearLimitMs);
  Expect(save != nullptr, "Enter presses the button with the focus: the save dialog opens");
  if (save != nullptr) {
    Press(VK_ESCAPE);
    Expect(WindowProbe::WaitUntilGone(save, 5000), "Esc cancels the save dialog");
  }
  BringToFront(window);
  Press(VK_ESCAPE);
  Expect(WindowProbe::WaitUntilGone(window, 5000), "Esc closes the options window");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: vardek-keyboard-test DRIVER.dll\n");
    return 2;
  }
  std::string error;
  const auto driver = DriverLibrary::Load(argv[1], false, &error);
  Expect(driver != nullptr, "the deliverable loads " + error);
  if (driver == nullptr) return 1;
  HostStandIn host(*driver);
  host.SetUp("C:\\", "");
  MenuEntry* menu = nullptr;
  host.Init(0x307, reinterpret_cast<std::uintptr_t>(&menu));
  MenuEntry* options = FindEntry(menu, "Radidu8051 Options");
  Expect(options != nullptr, "the menu has the options entry");
  if (options != nullptr) {
    WithOptionsWindow(host, *options, &Keyboard);
    Expect(options->slot->window == nullptr, "the menu's slot has no window any more");
  }
  std::printf("%s: %d failed\n", failures == 0 ? "PASSED" : "FAILED", failures);
  return failures == 0 ? 0 : 1;
}
