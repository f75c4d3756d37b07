// The driver options dialog, reached through the driver's menu as the host reaches it.
#include "ui/COptionsDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "DriverFixture.h"
#include "hoststub/DialogView.h"
#include "link/RomCache.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using C = COptionsDlg;

// The two Init calls give the driver the addresses of menu and update. The tests then read what
// the driver put there, as the host would.
class OptionsDlgTest : public test::DriverFixture {
 protected:
  OptionsDlgTest() {
    SetUpHost();
    host.Init(0x307, reinterpret_cast<std::uintptr_t>(&menu));
    host.Init(0x308, reinterpret_cast<std::uintptr_t>(&update));
  }
  // The options entry is the second of the driver's menu entries.
  MenuEntry& OptionsEntry() const { return menu[1]; }
  // Calls the entry's function with the entry itself, as the host does when the user picks it.
  // Each call opens the window or closes it.
  void Choose() const { OptionsEntry().function(&OptionsEntry()); }
  // The view of the newest window and its handle.
  DialogView View() const {
    const auto windows = host.Windows();
    return DialogView(windows.back().dialog, windows.back().ops);
  }
  // The host lists every window ever created, closed ones included, so the last index is the
  // newest window.
  void* NewestWindow() { return host.WindowHandle(host.Windows().size() - 1); }

  MenuEntry* menu = nullptr;
  UpdateDialogsFunction update = nullptr;
};

// The slot's left starts at -1, and the first window is centred. Closing records the moved
// rectangle in the slot, and the next open uses that rectangle instead of centring.
TEST_F(OptionsDlgTest, MenuEntryOpensClosesAndReopensAtTheLastPlace) {
  ASSERT_STREQ(OptionsEntry().text, "Radidu8051 Options");
  DialogSlot& slot = *OptionsEntry().slot;
  EXPECT_EQ(slot.left, -1);
  Choose();
  ASSERT_EQ(host.Windows().size(), 1U);
  auto first = host.Windows()[0];
  EXPECT_EQ(first.caption, "Driver Options");
  EXPECT_TRUE(first.visible);
  EXPECT_TRUE(first.centered);  // never closed before
  EXPECT_EQ(slot.window, host.WindowHandle(0));
  const HostRect moved{300, 200, 590, 370};
  host.UserMovesWindow(host.WindowHandle(0), moved);

  Choose();  // closes
  EXPECT_TRUE(host.Windows()[0].destroyed);
  EXPECT_EQ(slot.window, nullptr);
  EXPECT_EQ(OpenOptionsDialog(), nullptr);
  EXPECT_EQ(slot.left, 300);
  EXPECT_EQ(slot.bottom, 370);

  Choose();  // reopens where it was
  ASSERT_EQ(host.Windows().size(), 2U);
  const auto second = host.Windows()[1];
  EXPECT_FALSE(second.centered);
  EXPECT_EQ(second.rect.left, moved.left);
  EXPECT_EQ(second.rect.top, moved.top);
  EXPECT_EQ(second.rect.right, moved.right);
  EXPECT_EQ(second.rect.bottom, moved.bottom);
  EXPECT_EQ(slot.window, host.WindowHandle(1));
}

// The file says LogCmd=1 while the record says 0, so a box showing 1 means the dialog reads the
// file. One click writes 0 to the record and to the same key in the one section.
TEST_F(OptionsDlgTest, LogBoxComesFromTheFileAndOneClickSwitchesItOff) {
  prefix.WriteIni("[Settings]\r\nLogCmd=1\r\n");
  DriverSettings().LogCmd = 0;
  Choose();
  DialogView view = View();
  EXPECT_EQ(view.Control(C::kLogCommand).check, 1);
  EXPECT_EQ(view.Control(C::kDisassembleValidOnly).check, 0);
  view.Click(C::kLogCommand);
  EXPECT_EQ(view.Control(C::kLogCommand).check, 0);
  EXPECT_EQ(DriverSettings().LogCmd, 0);
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nLogCmd=0\r\n");  // one section, the same key
}

// DisValidOnly goes into its own [UserSettings] section, appended after the existing one. The log
// box has the dialog's box text colour, while the save button reads 0xFFFFFFFF instead.
TEST_F(OptionsDlgTest, DisassemblyToggleWritesUserSettings) {
  prefix.WriteIni("[Settings]\r\nComPort=3\r\n");
  Choose();
  DialogView view = View();
  view.Click(C::kDisassembleValidOnly);
  EXPECT_EQ(DriverSettings().DisValidOnly, 1);
  EXPECT_EQ(view.Control(C::kDisassembleValidOnly).check, 1);
  view.Click(C::kDisassembleValidOnly);
  EXPECT_EQ(DriverSettings().DisValidOnly, 0);
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nComPort=3\r\n[UserSettings]\r\nDisValidOnly=0\r\n");
  EXPECT_EQ(view.Control(C::kLogCommand).textColor, C::kBoxTextColor);
  EXPECT_EQ(view.Control(C::kSaveRomCache).textColor, 0xFFFFFFFFU);
}

// One byte 0xA5 stored at 0x0001 shows in the first dump line as "0000: -- A5 --", with bytes
// never stored printed as "--". The old file is overwritten without a question. The second click
// has no queued answer, so the user cancels and nothing more is written.
TEST_F(OptionsDlgTest, SavesTheRomCacheToTheChosenPath) {
  RomCache().Store(0x0001, 0xA5);
  const auto path = prefix.project() / "rom.txt";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "old";
  Choose();
  host.QueueSaveFileAnswer(path.string());
  View().Click(C::kSaveRomCache);
  View().Click(C::kSaveRomCache);  // the user cancels the second time
  const auto requests = host.SaveFileRequests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].title, "Save ROM Cache As ...... ");
  EXPECT_EQ(requests[0].filter, "TEXT Files(*.txt)|*.txt|All Files|*.*|");
  const std::string saved = test::TempPrefix::ReadFile(path);
  EXPECT_EQ(saved.find("old"), std::string::npos);  // replaced without a question
  EXPECT_EQ(saved.rfind("0000: -- A5 --", 0), 0U) << saved.substr(0, 120);
}

// A dump that was not written must not pass for one: the user is told where and why.
TEST_F(OptionsDlgTest, ADumpThatCannotBeWrittenIsReported) {
  // The chosen path lies in a folder that does not exist. The save must fail with a stop box that
  // names the path and gives a reason, and it must not create the folder.
  const auto path = prefix.root() / "no such folder" / "rom.txt";
  Choose();
  host.QueueSaveFileAnswer(path.string());
  View().Click(C::kSaveRomCache);
  const auto boxes = host.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1U);
  const auto& box = boxes[0];
  // The reason is the system's own text for a missing folder.
  EXPECT_THAT(box.text, ::testing::MatchesRegex("The ROM cache was not saved to .*rom.txt: .+\\."));
  EXPECT_THAT(box.text, ::testing::HasSubstr(path.string() + ": "));
  EXPECT_EQ(box.caption, "Save ROM Cache As");
  EXPECT_EQ(box.type, static_cast<std::uint32_t>(VARDEK_MB_OK | VARDEK_MB_ICONSTOP));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

// Activating the dialog sets the host's active dialog to this window's handle, and deactivating it
// sets it to null.
TEST_F(OptionsDlgTest, ActivationTellsTheHostWhichDialogIsActive) {
  Choose();
  DialogView view = View();
  view.Activate(true);
  EXPECT_EQ(host.activeDialog, host.WindowHandle(0));
  view.Activate(false);
  EXPECT_EQ(host.activeDialog, nullptr);
}

// However the active dialog closes, the host's variable does not keep its handle; a handle
// the host put there since is not the driver's to clear.
struct CloseCase {
  // name labels the case in the test names. activeWhenClosed says whether the dialog is still
  // active when close runs.
  const char* name;
  bool activeWhenClosed;
  std::function<void(OptionsDlgTest&)> close;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ActiveDialogTest : public OptionsDlgTest, public ::testing::WithParamInterface<CloseCase> {
 public:
  using OptionsDlgTest::Choose;
  using OptionsDlgTest::host;
  using OptionsDlgTest::View;
};

// The close functions receive the fixture as OptionsDlgTest. Each test object is really an
// ActiveDialogTest, so this downcast reaches the members made public above.
ActiveDialogTest& Of(OptionsDlgTest& test) { return static_cast<ActiveDialogTest&>(test); }

// If the dialog was deactivated and the host then set its own dialog, closing must leave that
// pointer as it is. Otherwise closing must clear it.
TEST_P(ActiveDialogTest, TheHostsVariableKeepsNoHandleOfAClosedDialog) {
  Choose();
  View().Activate(true);
  ASSERT_EQ(host.activeDialog, host.WindowHandle(0));
  int otherDialog = 0;
  if (!GetParam().activeWhenClosed) {
    View().Activate(false);
    host.activeDialog = &otherDialog;  // one of the host's own dialogs
  }
  GetParam().close(*this);
  ASSERT_TRUE(host.Windows()[0].destroyed);
  EXPECT_EQ(host.activeDialog, GetParam().activeWhenClosed ? nullptr : &otherDialog);
}

// The last argument makes each case's name its test's name.
INSTANTIATE_TEST_SUITE_P(
    Ways, ActiveDialogTest,
    ::testing::Values(
        CloseCase{"MenuEntry", true, [](OptionsDlgTest& t) { Of(t).Choose(); }},
        CloseCase{"CloseBox", true, [](OptionsDlgTest& t) { Of(t).View().CloseBox(); }},
        CloseCase{"SessionEnd", true, [](OptionsDlgTest& t) { Of(t).host.EndSession(); }},
        CloseCase{"InactiveCloseBox", false, [](OptionsDlgTest& t) { Of(t).View().CloseBox(); }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// After the close box the slot holds no window. The host's update and the slot's own update and
// close must then leave every field as it was, including first set to 3 here, and open no new
// window.
TEST_F(OptionsDlgTest, AfterTheCloseBoxUpdateAndCloseDoNothing) {
  Choose();
  void* window = NewestWindow();
  View().CloseBox();
  EXPECT_TRUE(host.Windows()[0].destroyed);
  DialogSlot& slot = *OptionsEntry().slot;
  EXPECT_EQ(slot.window, nullptr);
  slot.first = 3;
  const DialogSlot closed = slot;
  update();
  slot.update();
  slot.close(&slot);
  EXPECT_EQ(slot.first, closed.first);
  EXPECT_EQ(slot.window, nullptr);
  EXPECT_EQ(slot.left, closed.left);
  EXPECT_EQ(slot.bottom, closed.bottom);
  EXPECT_EQ(host.Windows().size(), 1U);
  EXPECT_NE(window, nullptr);
}

// Esc in the window is Cancel: it closes the window as its close box does, so the next menu
// choice opens it again where it was.
TEST_F(OptionsDlgTest, CancelClosesTheWindowAsItsCloseBoxDoes) {
  // After Cancel the slot holds no window but keeps the moved place, so the next choice opens the
  // window at top 80.
  Choose();
  const HostRect moved{120, 80, 410, 250};
  host.UserMovesWindow(NewestWindow(), moved);
  View().Cancel();
  EXPECT_TRUE(host.Windows()[0].destroyed);
  const DialogSlot& slot = *OptionsEntry().slot;
  EXPECT_EQ(slot.window, nullptr);
  EXPECT_EQ(slot.left, moved.left);
  EXPECT_EQ(OpenOptionsDialog(), nullptr);
  Choose();
  ASSERT_EQ(host.Windows().size(), 2U);
  EXPECT_FALSE(host.Windows()[1].destroyed);
  EXPECT_EQ(host.Windows()[1].rect.top, moved.top);
}

// Ending the session destroys the window and clears first to 0. The place from the move is kept,
// so top stays 20.
TEST_F(OptionsDlgTest, SessionEndClosesTheOpenDialogAndKeepsItsPlace) {
  Choose();
  host.UserMovesWindow(NewestWindow(), HostRect{10, 20, 300, 160});
  DialogSlot& slot = *OptionsEntry().slot;
  slot.first = 7;
  host.EndSession();
  EXPECT_TRUE(host.Windows()[0].destroyed);
  EXPECT_EQ(slot.window, nullptr);
  EXPECT_EQ(slot.first, 0U);
  EXPECT_EQ(slot.top, 20);
  EXPECT_EQ(OpenOptionsDialog(), nullptr);
}

// update copies the dialog object's field into its box, so a value set directly on the object
// shows without a click.
TEST_F(OptionsDlgTest, UpdateShowsValuesChangedElsewhere) {
  Choose();
  OpenOptionsDialog()->logCommand = 1;
  update();
  EXPECT_EQ(View().Control(C::kLogCommand).check, 1);
}

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// With no host user interface, choosing the entry opens no window. update then runs with no dialog
// open.
TEST_F(OptionsDlgTest, NoWindowWithoutAScreen) {
  SetHostUi(nullptr);
  Choose();
  EXPECT_EQ(OptionsEntry().slot->window, nullptr);
  EXPECT_EQ(OpenOptionsDialog(), nullptr);
  update();
}
#endif

}  // namespace
}  // namespace vardek
