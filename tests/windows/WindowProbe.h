#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vardek::wintest {

// What a user sees of a window, read from another thread through the window system: every
// call is a message to the thread that owns the window, bounded in time.
class WindowProbe {
 public:
  explicit WindowProbe(HWND window) : window_(window) {}

  // The first visible dialog window with this caption; null when none appears in time.
  static HWND WaitForDialog(const std::wstring& caption, DWORD timeoutMs);
  // Waits until the window is gone; false when it is still there after the time.
  static bool WaitUntilGone(HWND window, DWORD timeoutMs);

  HWND window() const { return window_; }
  HWND Item(int id) const { return ::GetDlgItem(window_, id); }
  std::wstring Text(int id) const;
  bool Visible(int id) const;
  int Check(int id) const;
  std::vector<std::wstring> ListItems(int id) const;
  int ListSelection(int id) const;
  std::vector<std::wstring> Tabs(int id) const;
  // The window with the input focus in the dialog's thread.
  HWND Focus() const;
  // A control's rectangle in the window's own coordinates (as a screenshot of it holds them).
  RECT ItemRect(int id) const;
  RECT ItemRect(HWND item) const;

  // The user's actions, as the controls themselves report them.
  void Click(int id) const;
  void SetText(int id, const std::wstring& text) const;
  void Select(int id, int index) const;

  // Sends with a limit; 0 after a timeout, which it counts.
  LRESULT Send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) const;
  static int timeouts;

 private:
  HWND window_;
};

// A picture of a window as it is on the screen.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first

  static Screenshot Of(HWND window);
  bool SaveBmp(const std::wstring& path) const;
  // How many pixels of the colour lie inside the rectangle.
  int Count(const RECT& area, std::uint32_t rgb) const;
};

}  // namespace vardek::wintest
