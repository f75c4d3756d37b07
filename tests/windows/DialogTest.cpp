// The driver's four dialogs as a user meets them: a host program loads the deliverable and
// opens each dialog from its own path, while a second thread plays the user through the
// window system (reads the controls, changes them, presses OK) and the configuration file is
// checked afterwards. Each dialog is saved as a picture.
//
//   vardek-dialog-test DRIVER.dll PICTURE_FOLDER
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WindowProbe.h"
#include "vardek/host_interface.h"

namespace {

using vardek::wintest::Screenshot;
using vardek::wintest::WindowProbe;

// How long the user's thread waits for a window to appear or to go away.
constexpr DWORD kAppearLimitMs = 15000;
// wmain deletes this file and its folder first, so the settings dialog starts with defaults and
// its OK must create both.
constexpr const wchar_t* kIniFile = L"C:\\Tavmor\\Vardek.ini";

// Counts failed checks. wmain turns it into the exit code and the final PASSED or FAILED line.
int failures = 0;

// Flushing at once keeps the log current even if a later wait hangs or the process dies.
void Expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Two passes. The first call, with no buffer, returns the byte count, and the second fills a
// string of that size. Because the length is passed explicitly, no terminating NUL is counted, and
// empty input gives an empty string.
std::string Utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// The printed line always shows the actual text and adds the wanted text only on a mismatch.
void ExpectText(const std::wstring& actual, const std::wstring& expected, const std::string& what) {
  Expect(actual == expected, what + ": \"" + Utf8(actual) + "\"" +
                                 (actual == expected ? "" : ", wanted \"" + Utf8(expected) + "\""));
}

void ExpectValue(long long actual, long long expected, const std::string& what) {
  Expect(actual == expected,
         what + " = " + std::to_string(actual) +
             (actual == expected ? "" : ", wanted " + std::to_string(expected)));
}

int IniValue(const wchar_t* section, const wchar_t* key) {
  // -12345 is returned for a missing key or file, so a missing key reads differently from a stored
  // 0.
  return static_cast<int>(::GetPrivateProfileIntW(section, key, -12345, kIniFile));
}

// Converts the FARPROC to the typed function pointer by copying its bytes. The static_assert
// guarantees both have the same size. A missing export gives nullptr, which wmain checks.
template <typename F>
F Export(HMODULE module, const char* name) {
  const FARPROC address = ::GetProcAddress(module, name);
  F function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// Saves the window as it is on the screen, once it has had time to paint.
Screenshot Picture(HWND window, const std::wstring& folder, const wchar_t* name) {
  ::SetForegroundWindow(window);  // drawn as the active window
  ::Sleep(400);
  const Screenshot shot = Screenshot::Of(window);
  Expect(shot.SaveBmp(folder + L"\\" + name + L".bmp"), "picture " + Utf8(name) + ".bmp saved (" +
                                                            std::to_string(shot.width) + " x " +
                                                            std::to_string(shot.height) + ")");
  return shot;
}

// The message box the driver shows from inside a dialog; answered with its OK button. owner,
// when given, receives the window the box belongs to.
std::wstring AnswerMessageBox(const wchar_t* caption, HWND* owner = nullptr) {
  // On timeout the placeholder text is returned, so the caller's ExpectText fails and prints it.
  HWND box = WindowProbe::WaitForDialog(caption, kAppearLimitMs);
  if (box == nullptr) return L"<no message box>";
  if (owner != nullptr) *owner = ::GetWindow(box, GW_OWNER);
  std::wstring text;
  // The text is the box's static control.
  for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[32] = {};
    ::GetClassNameW(child, className, 32);
    // Each static with non-empty text overwrites text, so the last one in child order wins. The +1
    // leaves room for the NUL, and the second resize trims to the count actually copied.
    if (std::wstring(className) == L"Static" && ::GetWindowTextLengthW(child) > 0) {
      text.resize(static_cast<std::size_t>(::GetWindowTextLengthW(child)) + 1);
      text.resize(static_cast<std::size_t>(
          ::GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    }
  }
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  WindowProbe::WaitUntilGone(box, kAppearLimitMs);
  return text;
}

// The user's part runs beside the host's call, which owns the dialog's window.
void WithUser(const std::function<void()>& host, const std::function<void()>& user) {
  // The user's thread starts first because the host's call blocks until the dialog closes. Without
  // it, nothing would ever press OK.
  std::thread player(user);
  host();
  player.join();
}

// State shared by all four dialogs. request points at name and options, and the driver writes its
// option text into options. The flash setup therefore starts from what the settings dialog left
// there.
struct Session {
  HMODULE driver;
  DllUv3CapFn cap;
  AG_InitFn init;
  std::wstring folder;
  char name[64] = "Vardek 8051 Driver";
  char options[1300] = "";
  CapRequest request{};

  Session(HMODULE module, std::wstring pictures)
      : driver(module),
        cap(Export<DllUv3CapFn>(module, "DllUv3Cap")),
        init(Export<AG_InitFn>(module, "AG_Init")),
        folder(std::move(pictures)) {
    request.name = name;
    request.options = options;
  }
};

// s.cap(1, ...) runs the modal settings dialog on this thread and returns only after the user's
// thread has closed it.
void SettingsDialog(Session& s) {
  std::printf("== settings dialog (DllUv3Cap request 1)\n");
  uint32_t result = 0;
  WithUser([&] { result = s.cap(1, &s.request); },
           [&] {
             HWND window = WindowProbe::WaitForDialog(L"Settings  V1.0.1", kAppearLimitMs);
             Expect(window != nullptr, "the settings dialog opens");
             if (window == nullptr) return;
             const WindowProbe dlg(window);
             const std::vector<std::wstring> ports = dlg.ListItems(1009);
             ExpectValue(static_cast<long long>(ports.size()), 128, "port list entries");
             if (ports.size() == 128) {
               ExpectText(ports[0], L"Com 1", "first port");
               ExpectText(ports[127], L"Com 128", "last port");
             }
             // wmain deleted the file, so the selection is the default port: index 2, shown as
             // "Com 3".
             ExpectValue(dlg.ListSelection(1009), 2, "selected port (no file: COM3)");
             ExpectText(dlg.Text(1010), L"115200", "baud rate");
             const std::vector<std::wstring> tabs = dlg.Tabs(5013);
             Expect(tabs == std::vector<std::wstring>{L"Hard Debug"}, "one tab, \"Hard Debug\"");
             RECT tab{};
             // TCM_GETITEMRECT for tab 0 fills tab with that tab's rectangle, so its width can be
             // compared with the 150 pixels seen in the host stub test.
             dlg.Send(dlg.Item(5013), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
             ExpectValue(tab.right - tab.left, 150, "tab width in pixels");
             Expect(dlg.Visible(1009) && dlg.Visible(1010) && dlg.Visible(5016),
                    "port list, baud rate and its label shown");
             Expect(!dlg.Visible(5015) && !dlg.Visible(5020) && !dlg.Visible(5021) &&
                        !dlg.Visible(5022) && !dlg.Visible(5028),
                    "port number, flash, bank, crystal and Eprom fields hidden");
             ExpectValue(dlg.Check(5002), 0, "Cache Code ticked");
             Picture(window, s.folder, L"settings");

             // Emptying the baud rate is refused at once with the driver's message, which is
             // modal to the dialog.
             HWND owner = nullptr;
             // Setting the text triggers the modal box, and the call does not return until the box
             // is answered. It therefore runs on its own thread while this thread answers.
             std::thread typing([&] { dlg.SetText(1010, L""); });
             ExpectText(AnswerMessageBox(L"Error", &owner), L"Please enter an integer.",
                        "message for an empty baud rate");
             typing.join();
             Expect(owner == window, "the message box is owned by the dialog");
             Expect(dlg.Focus() == dlg.Item(1010), "focus on the baud rate after the message");
             // The user goes elsewhere and presses OK: the same check fails again and the
             // focus goes back to the baud rate.
             dlg.Send(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(dlg.Item(1009)), TRUE);
             Expect(dlg.Focus() == dlg.Item(1009), "the user moved the focus to the port list");
             // The click blocks on the message box in the same way, so it too runs on its own
             // thread.
             std::thread pressing([&] { dlg.Click(IDOK); });
             ExpectText(AnswerMessageBox(L"Error", &owner), L"Please enter an integer.",
                        "message for OK with an empty baud rate");
             pressing.join();
             Expect(owner == window, "the second message box is owned by the dialog");
             Expect(::IsWindow(window) != FALSE, "the dialog stays open");
             Expect(dlg.Focus() == dlg.Item(1010), "focus back on the baud rate");

             dlg.SetText(1010, L"9600");
             // Index 4 is Com 5, which appears below as -S5 and ComPort=5.
             dlg.Select(1009, 4);
             dlg.Click(5002);
             ExpectValue(dlg.Check(5002), 1, "Cache Code ticked after a click");
             dlg.Click(IDOK);
             Expect(WindowProbe::WaitUntilGone(window, kAppearLimitMs), "OK closes the dialog");
           });
  // DllUv3Cap returns 1 after the dialog was closed with OK.
  ExpectValue(result, 1, "DllUv3Cap(1) after OK");
  // The driver wrote the option text back into s.options. The port, rate and ticked Cache Code
  // give -S5 -B9600 -O1796.
  ExpectText(std::wstring(s.options, s.options + std::strlen(s.options)), L"-S5 -B9600 -O1796",
             "option text");
  ExpectValue(IniValue(L"Settings", L"ComPort"), 5, "file: ComPort");
  ExpectValue(IniValue(L"Settings", L"BaudRate"), 9600, "file: BaudRate");
  ExpectValue(IniValue(L"Settings", L"DebugType"), 0, "file: DebugType");
  ExpectValue(IniValue(L"Settings", L"bUseFlash"), 1, "file: bUseFlash");
  ExpectValue(IniValue(L"Settings", L"Xtal"), 3, "file: Xtal");
  ExpectValue(IniValue(L"Settings", L"BegAdr"), 0, "file: BegAdr");
}

// The picture control of a dialog: a static with a bitmap.
HWND PictureOf(HWND window) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT))
    if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) return child;
  return nullptr;
}

void FlashSetupDialog(Session& s) {
  std::printf("== flash download setup (DllUv3Cap request 110)\n");
  uint32_t result = 0;
  // The same request is passed again, so the driver sees the option text the settings dialog
  // wrote.
  WithUser([&] { result = s.cap(110, &s.request); },
           [&] {
             HWND window = WindowProbe::WaitForDialog(L"Flash Download Setup", kAppearLimitMs);
             Expect(window != nullptr, "the flash download setup opens");
             if (window == nullptr) return;
             const WindowProbe dlg(window);
             ExpectValue(dlg.Check(5003), 1, "Erase Flash ticked");
             ExpectValue(dlg.Check(5004), 1, "Program Flash ticked");
             ExpectValue(dlg.Check(5005), 1, "Verify Flash ticked");
             ExpectValue(dlg.Check(5033), 0, "Port RST to IO ticked");
             ExpectText(dlg.Text(5033), L"Port \"RST\" change to \"IO\"", "RST box text");
             HWND picture = PictureOf(window);
             Expect(picture != nullptr && dlg.Send(picture, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0,
                    "the picture shows bitmap 5005");
             const Screenshot shot = Picture(window, s.folder, L"flash-setup");
             // Counts pixels of the colour 0x0000FF inside the picture's rectangle on the saved
             // screenshot. At least 50 are required.
             if (picture != nullptr)
               Expect(shot.Count(dlg.ItemRect(picture), 0x0000FF) >= 50,
                      "the picture's blue arrow is on the screen");
             // Unticking Verify Flash changes -O1796 into -O772, a difference of 1024. The port
             // and rate are kept.
             dlg.Click(5005);
             ExpectValue(dlg.Check(5005), 0, "Verify Flash after a click");
             dlg.Click(IDOK);
             Expect(WindowProbe::WaitUntilGone(window, kAppearLimitMs), "OK closes the dialog");
           });
  ExpectValue(result, 1, "DllUv3Cap(110) after OK");
  ExpectText(std::wstring(s.options, s.options + std::strlen(s.options)), L"-S5 -B9600 -O772",
             "option text without Verify");
  // The file keeps the port written by the settings dialog.
  ExpectValue(IniValue(L"Settings", L"ComPort"), 5, "file: ComPort unchanged");
}

void OptionsDialog(Session& s) {
  std::printf("== driver options (menu entry \"Radidu8051 Options\")\n");
  void* activeDialog = nullptr;
  MenuEntry* menu = nullptr;
  // The address of activeDialog is handed to the driver. The user's thread later expects it to
  // hold the open window and to be cleared when that window closes.
  s.init(0x309, reinterpret_cast<uintptr_t>(&activeDialog));
  s.init(0x307, reinterpret_cast<uintptr_t>(&menu));
  MenuEntry* entry = nullptr;
  // The menu ends at an entry of kind -1. Without a break, the last entry with the wanted text is
  // the one used.
  for (MenuEntry* e = menu; e != nullptr && e->kind != -1; ++e)
    if (e->text != nullptr && std::strcmp(e->text, "Radidu8051 Options") == 0) entry = e;
  Expect(entry != nullptr && entry->slot != nullptr, "the menu has the options entry");
  if (entry == nullptr || entry->slot == nullptr) return;

  // Saved so the user's thread can post WM_QUIT to this thread and end the message loop below.
  const DWORD hostThread = ::GetCurrentThreadId();
  DialogSlot& slot = *entry->slot;
  WithUser(
      [&] {
        // The options window is modeless. The call returns once the window is open, so the host
        // must serve it with its own loop.
        entry->function(entry);
        Expect(slot.window != nullptr, "the slot holds the open window");
        // The host's message loop, until the user is done.
        MSG message{};
        // GetMessageW returns 0 on WM_QUIT and -1 on error, and both end the loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
          ::TranslateMessage(&message);
          ::DispatchMessageW(&message);
        }
      },
      [&] {
        // Whether or not the window appears, this thread ends by posting WM_QUIT, so the host's
        // loop always stops and WithUser can join.
        HWND window = WindowProbe::WaitForDialog(L"Driver Options", kAppearLimitMs);
        Expect(window != nullptr, "the options dialog opens");
        if (window != nullptr) {
          const WindowProbe dlg(window);
          ::Sleep(300);
          Expect(activeDialog == window, "the host's active-dialog variable names it");
          ExpectValue(dlg.Check(5009), 0, "Disassemble Valid Code Only ticked");
          ExpectValue(dlg.Check(5017), 0, "Log Command ticked");
          const Screenshot shot = Picture(window, s.folder, L"options");
          // Both box texts must have at least 5 pixels of the colour 0x0000FA on the screenshot.
          Expect(shot.Count(dlg.ItemRect(5009), 0x0000FA) >= 5 &&
                     shot.Count(dlg.ItemRect(5017), 0x0000FA) >= 5,
                 "the box texts are drawn in RGB(0, 0, 250)");
          dlg.Click(5017);
          ExpectValue(dlg.Check(5017), 1, "Log Command after a click");
          // The click writes to the file at once, with no OK button involved.
          ExpectValue(IniValue(L"Settings", L"LogCmd"), 1, "file: LogCmd at once");
          dlg.Click(5009);
          ExpectValue(IniValue(L"UserSettings", L"DisValidOnly"), 1, "file: DisValidOnly at once");
          Expect(activeDialog == window, "the active-dialog variable names it before it closes");
          ::PostMessageW(window, WM_CLOSE, 0, 0);
          Expect(WindowProbe::WaitUntilGone(window, kAppearLimitMs), "the close box closes it");
          ::Sleep(100);
          // After the close, the slot has dropped its window handle but kept a position (left is
          // no longer -1). The short sleep gives the driver time to clear both the slot and
          // activeDialog.
          Expect(slot.window == nullptr && slot.left != -1,
                 "the slot keeps the place and no window");
          Expect(activeDialog == nullptr, "the active-dialog variable is cleared with the window");
        }
        ::PostThreadMessageW(hostThread, WM_QUIT, 0, 0);
      });
}

void MessageWindow(Session& s) {
  std::printf("== driver message window (connect with no emulator)\n");
  uint32_t result = 0;
  // The call with 0x100 and no emulator attached shows the message window while it tries to
  // connect, and returns only after giving up.
  WithUser([&] { result = s.init(0x100, 0); },
           [&] {
             HWND window = WindowProbe::WaitForDialog(L" Driver Message", kAppearLimitMs);
             Expect(window != nullptr, "the message window shows while connecting");
             if (window == nullptr) return;
             const WindowProbe dlg(window);
             const std::wstring text = dlg.Text(5018);
             // The progress text must begin with "Connecting COM", be longer than 20 characters
             // and end with six dots.
             Expect(text.rfind(L"Connecting COM", 0) == 0 && text.size() > 20 &&
                        text.substr(text.size() - 6) == L"......",
                    "progress text \"" + Utf8(text) + "\"");
             const Screenshot shot = Picture(window, s.folder, L"message");
             Expect(shot.Count(dlg.ItemRect(5018), 0x000096) >= 5,
                    "the text is drawn in RGB(0, 0, 150)");
             RECT before{};
             ::GetWindowRect(window, &before);
             // The close box rolls it up to its caption bar.
             ::PostMessageW(window, WM_CLOSE, 0, 0);
             bool rolledUp = false;
             // Polls up to 100 times at 20 ms intervals for the window's height to shrink,
             // stopping early if the window is gone.
             for (int i = 0; i < 100 && ::IsWindow(window) && !rolledUp; ++i) {
               RECT now{};
               ::GetWindowRect(window, &now);
               rolledUp = now.bottom - now.top < before.bottom - before.top;
               ::Sleep(20);
             }
             Expect(rolledUp, "the close box rolls the window up");
             // The window stays until the connection attempt ends, hence the longer 60-second
             // limit.
             Expect(WindowProbe::WaitUntilGone(window, 60000), "the window goes after the scan");
           });
  // An init result of 1 counts here as the failed start.
  ExpectValue(result, 1, "AG_Init start without an emulator fails");
  // The failed connection leaves the port in the file unchanged.
  ExpectValue(IniValue(L"Settings", L"ComPort"), 5, "file: ComPort kept");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Exit code 2 marks a usage or loading problem and 1 marks failed checks.
  if (argc == 2 && std::wstring(argv[1]) == L"--help") {
    std::printf(
        "usage: vardek-dialog-test DRIVER.dll PICTURE_FOLDER\n"
        "  opens the driver's four dialogs from their host paths, plays the user\n"
        "  through the window system, checks C:\\Tavmor\\Vardek.ini and saves a\n"
        "  picture of each dialog (settings, flash-setup, options, message .bmp)\n");
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: vardek-dialog-test DRIVER.dll PICTURE_FOLDER\n");
    return 2;
  }
  // The dialog's OK must create the folder and the file itself.
  ::DeleteFileW(kIniFile);
  ::RemoveDirectoryW(L"C:\\Tavmor");
  // argv[1] is the driver deliverable to load.
  HMODULE driver = ::LoadLibraryW(argv[1]);
  if (driver == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", Utf8(argv[1]).c_str(), ::GetLastError());
    return 2;
  }
  // argv[2] is the folder that receives the four pictures.
  Session session(driver, argv[2]);
  if (session.cap == nullptr || session.init == nullptr) {
    std::fprintf(stderr, "the driver lacks DllUv3Cap or AG_Init\n");
    return 2;
  }
  // The order matters. The flash setup expects the option text from the settings dialog, and the
  // later checks expect the file the settings dialog created.
  SettingsDialog(session);
  FlashSetupDialog(session);
  OptionsDialog(session);
  MessageWindow(session);
  // Any message to a dialog that timed out counts as one more failure.
  ExpectValue(WindowProbe::timeouts, 0, "messages to the dialogs that timed out");
  std::printf("%s: %d failed\n", failures == 0 ? "PASSED" : "FAILED", failures);
  return failures == 0 ? 0 : 1;
}
