/*
 * Reads and drives windows of this process from a test thread. The static waits poll the window
 * list, or one handle, every 20 ms until a deadline. The instance calls turn a control id into a
 * handle through Item, then query or act on it through Send, which bounds each message at five
 * seconds and counts failures in the shared timeouts counter. Screenshot copies a window's screen
 * area into 32-bit pixels, which SaveBmp writes as a 24-bit bitmap file and Count scans for one
 * colour.
 */
#include "WindowProbe.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

namespace vardek::wintest {

// Grows by one for each Send whose message failed or was not answered within kSendLimitMs; nothing
// in this file resets it, so it is shared by every probe.
int WindowProbe::timeouts = 0;

namespace {

// Upper bound on how long Send waits for the owning thread, so a busy or hung dialog makes a query
// return 0 instead of blocking the test.
constexpr UINT kSendLimitMs = 5000;

// Passed to EnumWindows through its LPARAM: the caption to look for and, once MatchDialog finds
// one, the window that carries it.
struct Search {
  const std::wstring* caption;
  HWND found;
};

// Returning TRUE lets EnumWindows go on and FALSE stops it, so found holds the first matching
// window in enumeration order.
BOOL CALLBACK MatchDialog(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  // A class name longer than 63 characters is cut off here; it then cannot equal the dialog class
  // name, and the window is skipped.
  wchar_t className[64] = {};
  ::GetClassNameW(window, className, 64);
  if (std::wstring(className) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
  // Top-level windows of this process only.
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId()) return TRUE;
  // Captions longer than 255 characters are truncated, so such a window matches only a search
  // caption cut at the same length.
  wchar_t caption[256] = {};
  ::InternalGetWindowText(window, caption, 256);  // no message: the owner may be busy
  // Exact, case-sensitive comparison of the whole caption.
  if (*search.caption != caption) return TRUE;
  search.found = window;
  return FALSE;
}

}  // namespace

HWND WindowProbe::WaitForDialog(const std::wstring& caption, DWORD timeoutMs) {
  // GetTickCount64 does not wrap, so the deadline comparison holds for any timeout.
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  // A do-while, so a timeout of 0 still gets one full search before null is returned.
  do {
    Search search{&caption, nullptr};
    ::EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    ::Sleep(20);
  } while (::GetTickCount64() < end);
  return nullptr;
}

// Returns true at once when the window is already gone, even with a timeout of 0; otherwise it
// checks the handle every 20 ms until the deadline.
bool WindowProbe::WaitUntilGone(HWND window, DWORD timeoutMs) {
  const ULONGLONG end = ::GetTickCount64() + timeoutMs;
  while (::IsWindow(window)) {
    if (::GetTickCount64() >= end) return false;
    ::Sleep(20);
  }
  return true;
}

LRESULT WindowProbe::Send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) const {
  DWORD_PTR result = 0;
  // Zero means the message failed or was not handled in time; both count in timeouts, and the
  // caller gets 0, the same value as a genuine answer of 0.
  if (::SendMessageTimeoutW(to, message, wParam, lParam, SMTO_NORMAL, kSendLimitMs, &result) == 0) {
    ++timeouts;
    return 0;
  }
  return static_cast<LRESULT>(result);
}

std::wstring WindowProbe::Text(int id) const {
  HWND item = Item(id);
  if (item == nullptr) return L"<no control>";
  // If the length query fails, length is 0 and the text comes back empty.
  const auto length = static_cast<std::size_t>(Send(item, WM_GETTEXTLENGTH, 0, 0));
  // One more character for the terminator WM_GETTEXT writes: a length of 5 gives a buffer of 6,
  // and WM_GETTEXT is told 6.
  std::wstring text(length + 1, L'\0');
  const auto copied = static_cast<std::size_t>(
      Send(item, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  // copied excludes the terminator; if the text shrank between the two messages, copied is smaller
  // and trims the unused zeros.
  text.resize(std::min(copied, length));
  return text;
}

bool WindowProbe::Visible(int id) const {
  HWND item = Item(id);
  // Reads only the control's own WS_VISIBLE style bit, without a message, so a control inside a
  // hidden parent still counts as visible.
  return item != nullptr && (::GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE) != 0;
}

// BM_GETCHECK's answer as is: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE, or 0 after a failed
// send.
int WindowProbe::Check(int id) const { return static_cast<int>(Send(Item(id), BM_GETCHECK, 0, 0)); }

std::vector<std::wstring> WindowProbe::ListItems(int id) const {
  HWND list = Item(id);
  std::vector<std::wstring> items;
  // CB_ERR (-1) from the list makes count negative, and the loop then reads nothing.
  const auto count = static_cast<int>(Send(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Each item is read like Text, in two steps: its length, then its characters into a buffer one
    // longer for the terminator.
    const auto length = static_cast<std::size_t>(Send(list, CB_GETLBTEXTLEN, i, 0));
    std::wstring text(length + 1, L'\0');
    Send(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    // Drops the terminator slot and keeps exactly the reported length.
    text.resize(length);
    items.push_back(text);
  }
  return items;
}

int WindowProbe::ListSelection(int id) const {
  return static_cast<int>(Send(Item(id), CB_GETCURSEL, 0, 0));
}

std::vector<std::wstring> WindowProbe::Tabs(int id) const {
  HWND tabs = Item(id);
  std::vector<std::wstring> items;
  const auto count = static_cast<int>(Send(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // A fixed 128-character buffer: longer tab labels come back truncated, and emplace_back copies
    // up to the first zero.
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    Send(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    items.emplace_back(text);
  }
  return items;
}

HWND WindowProbe::Focus() const {
  // Asks about the thread that owns the dialog, not the caller's own thread; if the call fails,
  // info stays zeroed and the result is null.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window_, nullptr), &info);
  return info.hwndFocus;
}

RECT WindowProbe::ItemRect(int id) const { return ItemRect(Item(id)); }

// Both rectangles are in screen coordinates; subtracting the window's top-left gives the control's
// place relative to the outer frame, the origin Screenshot::Of uses. A control at screen (120,
// 340) in a window at (100, 300) yields (20, 40).
RECT WindowProbe::ItemRect(HWND item) const {
  RECT rect{};
  RECT frame{};
  ::GetWindowRect(item, &rect);
  ::GetWindowRect(window_, &frame);
  ::OffsetRect(&rect, -frame.left, -frame.top);
  return rect;
}

void WindowProbe::Click(int id) const {
  ::SetForegroundWindow(window_);
  Send(Item(id), BM_CLICK, 0, 0);
}

void WindowProbe::SetText(int id, const std::wstring& text) const {
  // The edit reports the change to its dialog itself.
  Send(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void WindowProbe::Select(int id, int index) const {
  // A selection made with the mouse: the list changes, then tells its dialog.
  HWND list = Item(id);
  // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
  // mouse selection produces is sent to the dialog here, with the list's id and handle as
  // WM_COMMAND carries them.
  Send(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  Send(window_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// The rectangle includes the window's frame; a window with no width or height gives a shot with
// its computed size and no pixels.
Screenshot Screenshot::Of(HWND window) {
  Screenshot shot;
  RECT frame{};
  ::GetWindowRect(window, &frame);
  shot.width = frame.right - frame.left;
  shot.height = frame.bottom - frame.top;
  if (shot.width <= 0 || shot.height <= 0) return shot;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = shot.width;
  info.bmiHeader.biHeight = -shot.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, shot.width, shot.height, screen, frame.left, frame.top,
           SRCCOPY | CAPTUREBLT);
  ::GdiFlush();
  // The GdiFlush before this line makes sure the blit has reached the DIB section's memory before
  // its bits are read.
  const auto* source = static_cast<const std::uint32_t*>(bits);
  shot.pixels.assign(source, source + static_cast<std::size_t>(shot.width) * shot.height);
  // The top byte of each pixel is not defined after a blit, so it is cleared to give the
  // 0x00RRGGBB form that Count compares against.
  for (std::uint32_t& p : shot.pixels) p &= 0x00FFFFFF;
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return shot;
}

bool Screenshot::SaveBmp(const std::wstring& path) const {
  if (width <= 0 || height <= 0) return false;
  // Each BMP row is padded to a multiple of 4 bytes: a width of 5 gives 15 colour bytes plus 1
  // byte of padding, so 16.
  const DWORD rowBytes = static_cast<DWORD>(width) * 3 + (4 - (width * 3) % 4) % 4;
  const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + imageBytes;
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom row first
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = imageBytes;
  std::vector<unsigned char> data(imageBytes, 0);
  for (int y = 0; y < height; ++y) {
    // The file holds the bottom row first, so screenshot row y goes to file row height - 1 - y.
    unsigned char* row = data.data() + static_cast<std::size_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      // The pixel's low byte is blue, so the bytes go blue, green, red, the order a 24-bit BMP
      // stores.
      row[3 * x] = static_cast<unsigned char>(p);
      row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
    }
  }
  FILE* out = ::_wfopen(path.c_str(), L"wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                       std::fwrite(&info, sizeof info, 1, out) == 1 &&
                       std::fwrite(data.data(), 1, data.size(), out) == data.size();
  // The file is closed in every case; success needs all three writes and the close.
  return std::fclose(out) == 0 && written;
}

// The rectangle is clipped to the image, and its right and bottom edges are exclusive, so only
// pixels inside both are counted; rgb must be in 0x00RRGGBB form to match.
int Screenshot::Count(const RECT& area, std::uint32_t rgb) const {
  int count = 0;
  for (int y = std::max(0, static_cast<int>(area.top));
       y < std::min(height, static_cast<int>(area.bottom)); ++y)
    for (int x = std::max(0, static_cast<int>(area.left));
         x < std::min(width, static_cast<int>(area.right)); ++x)
      if (pixels[static_cast<std::size_t>(y) * width + x] == rgb) ++count;
  return count;
}

}  // namespace vardek::wintest
