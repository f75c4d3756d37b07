// The platform's stand-ins for the host process: user interface, clock, libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/Clock.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostUi.h"
#include "platform/Paths.h"

namespace vardek::platform {
namespace {

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// With no UI installed, a message box prints "[caption] text" to standard error and answers OK.
// The other calls report that nothing was done and leave their output untouched.
TEST(HeadlessUiTest, MessageBoxGoesToStandardErrorAndAnswersOk) {
  InstallHostUi(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(nullptr, "Nothing to do.", "Flash Download Warning",
                           VARDEK_MB_OKCANCEL | VARDEK_MB_ICONWARNING),
            VARDEK_IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Flash Download Warning] Nothing to do.\n");
  EXPECT_FALSE(DispatchOneMessage());
  std::string path = "unchanged";
  EXPECT_FALSE(AskSaveFile(nullptr, "title", "filter", path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(RunModalDialog(nullptr, nullptr), -1);
  EXPECT_EQ(CreateDialogWindow(nullptr, nullptr, true), nullptr);
  Beep(0);  // nothing to hear, nothing to break
}
#endif

// Counts calls to CountingBox across the test.
int boxes = 0;

// Answers cancel so the result shows this box ran rather than the default one.
int32_t VARDEK_CALL CountingBox(void*, void*, const char*, const char*, uint32_t) {
  ++boxes;
  return VARDEK_IDCANCEL;
}

TEST(HostUiTest, AnOlderShorterRecordLeavesTheLaterFunctionsEmpty) {
  HostUi ui{};
  // A size that ends before the beep member says the record has no beep. The beep set here must
  // not be called, and FAIL would fire if it were.
  ui.size = offsetof(HostUi, beep);  // knows only its size, context and message box
  ui.messageBox = CountingBox;
  ui.beep = [](void*, uint32_t) { FAIL() << "beyond the record's size"; };
  InstallHostUi(&ui);
  EXPECT_EQ(ShowMessageBox(nullptr, "text", nullptr, VARDEK_MB_OK), VARDEK_IDCANCEL);
  EXPECT_EQ(boxes, 1);
  Beep(0);
  // Restores the default so later tests see no installed record.
  InstallHostUi(nullptr);
}

#if defined(_WIN32)
// A window procedure has no context pointer, so what it sees is kept in a global.
struct Seen {
  int posts = 0;
  WPARAM wParam = 0;
} seen;

LRESULT CALLBACK RecordingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The first message is recorded. The second returns message plus wParam, so a send's result
  // shows the message went through.
  if (message == 0x400) {
    ++seen.posts;
    seen.wParam = wParam;
    return 0;
  }
  if (message == 0x401) return static_cast<LRESULT>(message + wParam);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// The host's window is a real one: posted messages arrive through its queue, sent ones at once.
TEST(HostWindowTest, PostAndSendReachTheHostWindow) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &RecordingWindow;
  windowClass.lpszClassName = L"VardekHostWindowTest";
  ::RegisterClassW(&windowClass);
  // HWND_MESSAGE makes a message-only window that needs no display.
  HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  PostHostMessage(window, 0x400, 5, 0);
  // A posted message is queued and not handled until dispatched.
  EXPECT_EQ(seen.posts, 0) << "a posted message waits in the queue";
  MSG message{};
  while (::PeekMessageW(&message, window, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  EXPECT_EQ(seen.posts, 1);
  EXPECT_EQ(seen.wParam, 5U);
  // 0x401 + 12, computed by the window procedure and passed back through SendHostMessage.
  EXPECT_EQ(SendHostMessage(window, 0x401, 12, 0), 0x401 + 12);
  PostHostMessage(nullptr, 0x400, 5, 0);  // no window yet: nothing happens
  EXPECT_EQ(SendHostMessage(nullptr, 0x400, 12, 0), 0);
  ::DestroyWindow(window);
}

#else
// Here a host window is a record of callbacks with a context pointer. Posting calls the callback
// at once, so no queue is pumped.
TEST(HostWindowTest, PostAndSendReachTheHostWindow) {
  struct Seen {
    int posts = 0;
    uintptr_t wParam = 0;
  } seen;
  HostWindow window{};
  window.context = &seen;
  window.post = [](HostWindow* w, uint32_t, uintptr_t wParam, intptr_t) {
    auto* s = static_cast<Seen*>(w->context);
    ++s->posts;
    s->wParam = wParam;
  };
  window.send = [](HostWindow*, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
    return message;
  };
  PostHostMessage(&window, 0x400, 5, 0);
  EXPECT_EQ(seen.posts, 1);
  EXPECT_EQ(seen.wParam, 5U);
  EXPECT_EQ(SendHostMessage(&window, 0x401, 12, 0), 0x401);
  PostHostMessage(nullptr, 0x400, 5, 0);  // no window yet: nothing happens
  EXPECT_EQ(SendHostMessage(nullptr, 0x400, 12, 0), 0);
}
#endif

// Records requested sleeps instead of waiting. A frequency of 1 with a zero counter keeps time
// fixed.
class StepClock final : public Clock {
 public:
  void SleepMs(std::uint32_t ms) override { slept += ms; }
  std::int64_t Counter() override { return 0; }
  std::int64_t Frequency() override { return 1; }
  std::uint32_t slept = 0;
};

// Sleep goes to the installed clock. After SetClock(nullptr) it sleeps for real, for at least 20
// ms, and the system counter's frequency exceeds 1 MHz.
TEST(ClockTest, SleepsGoThroughTheInstalledClock) {
  StepClock fake;
  SetClock(&fake);
  Sleep(300);
  EXPECT_EQ(fake.slept, 300U);
  SetClock(nullptr);
  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  EXPECT_GT(SystemClock().Frequency(), 1'000'000);
}

TEST(DynamicLibraryTest, LoadsBindsAndUnloads) {
  DynamicLibrary library;
#if defined(_WIN32)
  const char* system = "kernel32.dll";
  const char* function = "GetTickCount";
#else
  const char* system = "libc.so.6";
  const char* function = "strlen";
#endif
  // A failed Load leaves nothing loaded, so Symbol gives null.
  EXPECT_FALSE(library.Load("/no/such/libSocketUtil.so"));
  EXPECT_EQ(library.Symbol(function), nullptr);
  ASSERT_TRUE(library.Load(system));
  EXPECT_NE(library.Symbol(function), nullptr);
  EXPECT_EQ(library.Symbol("sockMakeServer"), nullptr);
  // Moving transfers the loaded library, and the source reports it has none.
  DynamicLibrary moved = std::move(library);
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_TRUE(moved.IsLoaded());
  moved.Unload();
  EXPECT_FALSE(moved.IsLoaded());
}

// The folder ends in the platform's separator, so appending the test program's file name gives a
// path that exists.
TEST(ExecutableFolderTest, IsTheFolderOfTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
#if defined(_WIN32)
  EXPECT_EQ(folder.back(), '\\');
  EXPECT_TRUE(std::filesystem::exists(folder + "platform_tests.exe"));
#else
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(folder + "platform_tests"));
#endif
}

}  // namespace
}  // namespace vardek::platform
