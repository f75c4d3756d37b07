// The driver's menu as the host shows it, and the settings handler's re-initialisation.
#include "host/MenuHandlers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "HostFixture.h"
#include "host/DriverState.h"
#include "hoststub/DialogView.h"
#include "ui/CFlashSetupDlg.h"
#include "ui/COptionsDlg.h"
#include "ui/CSettingsDlg.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using S = CSettingsDlg;

class MenuHandlersTest : public test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // Init gets the address of menu, through which the driver hands back its menu table.
    Init(0x307, reinterpret_cast<std::uintptr_t>(&menu));
  }
  // A session on the static link, then the user picks "Radidu8051 Settings".
  void ChooseSettings(const std::function<void(DialogView&)>& user) {
    // The script runs inside menu[0].function, while user is still alive, so capturing by
    // reference is enough.
    host.SetModalScript([&](HostDialog* d, const HostDialogOps* ops) {
      DialogView view(d, ops);
      user(view);
    });
    menu[0].function(&menu[0]);
  }
  void StartSession() {
    HostFixture::StartSession();
    // The copy taken right after the session starts is what BlockIsAsBefore compares byte for
    // byte.
    before = DriverSettings().block;
  }
  bool BlockIsAsBefore() const {
    return std::memcmp(&DriverSettings().block, &before, sizeof before) == 0;
  }
  // Captions of every message box the host showed, in order.
  std::vector<std::string> BoxCaptions() const {
    std::vector<std::string> captions;
    for (const auto& box : host.MessageBoxes()) captions.push_back(box.caption);
    return captions;
  }

  MenuEntry* menu = nullptr;
  DriverSettingsRecord::Block before{};
};

// Three entries: the settings item with its handler and no slot, the options item with the options
// slot and its refresh and close callbacks, and a terminator of kind -1 with null text, function
// and slot; words 3 and 4 are zero in all three.
TEST_F(MenuHandlersTest, TableHoldsBothEntriesAndTheOptionsSlot) {
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu[0].kind, 1);
  EXPECT_STREQ(menu[0].text, "Radidu8051 Settings");
  EXPECT_EQ(menu[0].function, &SettingsMenuHandler);
  EXPECT_EQ(menu[0].slot, nullptr);
  EXPECT_EQ(menu[1].kind, 1);
  EXPECT_STREQ(menu[1].text, "Radidu8051 Options");
  ASSERT_EQ(menu[1].slot, &OptionsSlot());
  for (const MenuEntry* entry : {&menu[0], &menu[1], &menu[2]}) {
    EXPECT_EQ(entry->word3, 0U);
    EXPECT_EQ(entry->word4, 0U);
  }
  const DialogSlot& slot = *menu[1].slot;
  EXPECT_EQ(slot.first, 0U);
  EXPECT_EQ(slot.window, nullptr);
  EXPECT_EQ(slot.third, 0U);
  EXPECT_EQ(slot.left, -1);
  EXPECT_EQ(slot.bottom, -1);
  EXPECT_EQ(slot.update, &OptionsRefresh);
  EXPECT_EQ(slot.close, &OptionsClose);
  EXPECT_EQ(menu[2].kind, -1);
  EXPECT_EQ(menu[2].text, nullptr);
  EXPECT_EQ(menu[2].function, nullptr);
  EXPECT_EQ(menu[2].slot, nullptr);
}

// With no options dialog open, neither call opens a window, and the slot's left stays -1.
TEST_F(MenuHandlersTest, UpdateAndCloseWithNoDialogOpenDoNothing) {
  UpdateDialogs();
  CloseDialogs();
  EXPECT_THAT(host.Windows(), IsEmpty());
  EXPECT_EQ(menu[1].slot->left, -1);
}

// Changes take effect as they are made in the dialog, so Cancel must bring the block back to the
// copy from session start, with no message box and no call on either link.
TEST_F(MenuHandlersTest, CancelInTheDialogRestoresChangesMadeAtOnce) {
  StartSession();
  ChooseSettings([](DialogView& v) {
    v.Select(S::kPortList, 9);
    v.Click(S::kCacheXdata);
    v.Cancel();
  });
  EXPECT_TRUE(BlockIsAsBefore());
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_THAT(staticJournal->calls, IsEmpty());
  EXPECT_THAT(journal->calls, IsEmpty());
}

// Ok with nothing changed in the dialog asks no question and keeps the static link; the DebugType
// of 1 written to the file after the session began is not taken over.
TEST_F(MenuHandlersTest, OkWithoutAChangeAsksNothing) {
  StartSession();
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\n");  // a changed DebugType alone
  ChooseSettings([](DialogView& v) { v.Ok(); });
  EXPECT_EQ(DriverSettings().DebugType, 0);
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_THAT(journal->calls, IsEmpty());
  EXPECT_EQ(CurrentLink(), &staticLink);
}

// What the user cancels, by the dialog's Cancel or by refusing to take the new values.
struct CancelCase {
  const char* name;
  // Which of the three entry points opens the dialog.
  enum Path { kSettingsMenu, kTargetSettings, kFlashSetup } path;
  int confirmation;  // the answer to "take new values ?", when it is asked
  // The user's actions inside the modal dialog.
  std::function<void(DialogView&)> user;
};

// Prints only the name, so a failure shows which case ran.
void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class CancelTest : public MenuHandlersTest, public ::testing::WithParamInterface<CancelCase> {};

// File and project text agree (port 6, 57600 baud, options 1793); however the change is cancelled,
// the option text, the file, the block and DebugType, ComPort and bUseFlash must stay as they were
// and no link may be opened.
TEST_P(CancelTest, LeavesTheFileAndTheSessionsSettingsAsTheyWere) {
  const CancelCase& c = GetParam();
  const std::string file = "[Settings]\r\nComPort=6\r\nBaudRate=57600\r\nbUseFlash=0\r\n";
  const char* const projectText = "-S6 -B57600 -O1793";
  prefix.WriteIni(file);
  std::strcpy(host.enumRecord().options, projectText);
  ASSERT_EQ(exports.EnumUv351(&host.enumRecord(), 2), 8051U);
  StartSession();
  const DriverSettingsRecord& s = DriverSettings();
  const int debugType = s.DebugType, comPort = s.ComPort, useFlash = s.bUseFlash;

  // Queued in every case, but used only by the path that asks "take new values ?".
  host.QueueMessageBoxAnswer(c.confirmation);
  host.SetModalScript([&c](HostDialog* d, const HostDialogOps* ops) {
    DialogView view(d, ops);
    c.user(view);
  });
  char options[VARDEK_ENUM_OPTIONS_SIZE] = {};
  std::strcpy(options, projectText);
  CapRequest request{0, "Vardek", {}, options};
  // DllUv3Cap code 1 opens the target settings and code 110 the flash setup.
  switch (c.path) {
    case CancelCase::kSettingsMenu: menu[0].function(&menu[0]); break;
    case CancelCase::kTargetSettings: EXPECT_EQ(exports.DllUv3Cap(1, &request), 0U); break;
    case CancelCase::kFlashSetup: EXPECT_EQ(exports.DllUv3Cap(110, &request), 0U); break;
  }
  EXPECT_STREQ(options, projectText);
  EXPECT_EQ(prefix.ReadIni(), file);
  EXPECT_TRUE(BlockIsAsBefore());
  EXPECT_EQ(s.DebugType, debugType);
  EXPECT_EQ(s.ComPort, comPort);
  EXPECT_EQ(s.bUseFlash, useFlash);
  EXPECT_THAT(journal->calls, IsEmpty());  // no link re-opened
  // Refusing the question shows exactly one warning box; cancelling inside a dialog shows none.
  if (c.confirmation == VARDEK_IDCANCEL) {
    ASSERT_EQ(host.MessageBoxes().size(), 1U);
    const auto box = host.MessageBoxes()[0];
    EXPECT_EQ(box.text, "Configuration has been changed, take new values ?");
    EXPECT_EQ(box.caption, "Target Monitor Notification");
    EXPECT_EQ(box.type, VARDEK_MB_OKCANCEL | VARDEK_MB_ICONWARNING);
  } else {
    EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  }
  // The project text written back at the end of the session is the one it started with.
  ASSERT_EQ(Init(0x40C), 0U);
  EXPECT_STREQ(host.enumRecord().options, projectText);
}

// SettingsMenuQuestion is the only case that presses Ok; its change is refused by answering
// IDCANCEL to the question.
INSTANTIATE_TEST_SUITE_P(
    Paths, CancelTest,
    ::testing::Values(CancelCase{"SettingsMenuDialog", CancelCase::kSettingsMenu, VARDEK_IDOK,
                                 [](DialogView& v) {
                                   v.Select(S::kPortList, 4);
                                   v.Click(S::kCacheXdata);
                                   v.SetText(S::kBaudRate, "9600");
                                   v.Cancel();
                                 }},
                      CancelCase{"SettingsMenuQuestion", CancelCase::kSettingsMenu, VARDEK_IDCANCEL,
                                 [](DialogView& v) {
                                   v.Select(S::kPortList, 4);
                                   v.Click(S::kCacheData);
                                   v.SetText(S::kBaudRate, "9600");
                                   v.Ok();
                                 }},
                      CancelCase{"TargetSettingsDialog", CancelCase::kTargetSettings, VARDEK_IDOK,
                                 [](DialogView& v) {
                                   v.Select(S::kPortList, 4);
                                   v.Click(S::kCacheCode);
                                   v.Cancel();
                                 }},
                      CancelCase{"FlashSetupDialog", CancelCase::kFlashSetup, VARDEK_IDOK,
                                 [](DialogView& v) {
                                   v.Click(CFlashSetupDlg::kEraseFlash);
                                   v.Click(CFlashSetupDlg::kVerifyFlash);
                                   v.Cancel();
                                 }}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

// A setting that cannot be written to the file (here: a folder stands where it should be).
struct NotSavedCase {
  const char* name;
  // Performs the write that should fail, through the test object.
  std::function<void(MenuHandlersTest&)> action;
  // The text expected among the message boxes shown.
  const char* text;
};

void PrintTo(const NotSavedCase& c, std::ostream* out) { *out << c.name; }

// The using declarations make the fixture's protected members public, so the case lambdas and
// ClickOption, which are not members, can reach them after a static_cast.
class NotSavedTest : public MenuHandlersTest, public ::testing::WithParamInterface<NotSavedCase> {
 public:
  using MenuHandlersTest::ChooseSettings;
  using MenuHandlersTest::exports;
  using MenuHandlersTest::host;
  using MenuHandlersTest::menu;
};

TEST_P(NotSavedTest, IsToldInAMessageBox) {
  // A folder at the ini path makes every write of that file fail.
  std::filesystem::create_directories(prefix.iniPath());
  StartSession();
  GetParam().action(*this);
  std::vector<std::string> texts;
  for (const auto& box : host.MessageBoxes()) texts.push_back(box.text);
  EXPECT_THAT(texts, Contains(GetParam().text));
}

// Opens the options dialog and clicks one of its boxes.
void ClickOption(NotSavedTest& t, int id) {
  // The options entry leaves its dialog among host.Windows(); the click goes to the newest window.
  t.menu[1].function(&t.menu[1]);
  const auto windows = t.host.Windows();
  ASSERT_FALSE(windows.empty());
  DialogView(windows.back().dialog, windows.back().ops).Click(id);
}

// The target settings path returns 1 after Ok here, where a cancel returns 0.
INSTANTIATE_TEST_SUITE_P(
    Writers, NotSavedTest,
    ::testing::Values(
        NotSavedCase{"TargetSettings",
                     [](MenuHandlersTest& t) {
                       auto& n = static_cast<NotSavedTest&>(t);
                       n.host.SetModalScript([](HostDialog* d, const HostDialogOps* ops) {
                         DialogView(d, ops).Ok();
                       });
                       char options[VARDEK_ENUM_OPTIONS_SIZE] = "-S3";
                       CapRequest request{0, "Vardek", {}, options};
                       EXPECT_EQ(n.exports.DllUv3Cap(1, &request), 1U);
                     },
                     "Could not save DebugType=0 in C:\\Tavmor\\Vardek.ini: the file is locked "
                     "by another program or cannot be written."},
        NotSavedCase{"SettingsMenu",
                     [](MenuHandlersTest& t) {
                       static_cast<NotSavedTest&>(t).ChooseSettings([](DialogView& v) {
                         v.Select(S::kPortList, 6);
                         v.Ok();
                       });
                     },
                     "Could not save DebugType=0 in C:\\Tavmor\\Vardek.ini: the file is locked "
                     "by another program or cannot be written."},
        NotSavedCase{"LogCommandBox",
                     [](MenuHandlersTest& t) {
                       ClickOption(static_cast<NotSavedTest&>(t), COptionsDlg::kLogCommand);
                     },
                     "Could not save LogCmd=1 in C:\\Tavmor\\Vardek.ini: the file is locked by "
                     "another program or cannot be written."},
        NotSavedCase{"ValidCodeOnlyBox",
                     [](MenuHandlersTest& t) {
                       auto& n = static_cast<NotSavedTest&>(t);
                       ClickOption(n, COptionsDlg::kDisassembleValidOnly);
                     },
                     "Could not save DisValidOnly=1 in C:\\Tavmor\\Vardek.ini: the file is "
                     "locked by another program or cannot be written."}),
    [](const ::testing::TestParamInfo<NotSavedCase>& info) { return info.param.name; });

class ReInitTest : public MenuHandlersTest, public ::testing::WithParamInterface<int> {};

// Port index 6 and 57600 baud, confirmed, close the static link and open a new one as
// Open(7,57600), the port one above the list index; with bUseFlash the chip is erased right after
// the open.
TEST_P(ReInitTest, ConfirmedChangeReopensANewLinkAndErasesWhileUsingFlash) {
  const int useFlash = GetParam();
  prefix.WriteIni("[Settings]\r\nbUseFlash=" + std::to_string(useFlash) + "\r\n");
  StartSession();
  ChooseSettings([](DialogView& v) {
    v.Select(S::kPortList, 6);
    v.SetText(S::kBaudRate, "57600");
    v.Ok();
  });
  EXPECT_THAT(BoxCaptions(), ElementsAre("Target Monitor Notification"));
  EXPECT_THAT(staticJournal->calls, ElementsAre("Close"));
  if (useFlash != 0)
    EXPECT_THAT(journal->calls, ElementsAre("Open(7,57600)", "EraseChip"));
  else
    EXPECT_THAT(journal->calls, ElementsAre("Open(7,57600)"));
  EXPECT_THAT(host.OutputLines(), Contains("ReInit target successfully."));
  EXPECT_THAT(host.OutputLines(), Not(Contains("ReInit target failed.")));
  EXPECT_NE(CurrentLink(), &staticLink);
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 0);
}

INSTANTIATE_TEST_SUITE_P(UseFlash, ReInitTest, ::testing::Values(0, 1));

// openResult = 0 makes the new link's Open fail: that link is closed and destroyed, no link is
// current, and one posted VARDEK_MSG_TARGET_GONE with lParam 0 tells the host. No baud was typed,
// so 115200 is used.
TEST_F(MenuHandlersTest, FailedReInitDropsTheLinkAndTellsTheHost) {
  StartSession();
  journal->openResult = 0;
  ChooseSettings([](DialogView& v) {
    v.Select(S::kPortList, 1);
    v.Ok();
  });
  EXPECT_THAT(journal->calls, ElementsAre("Open(2,115200)", "Close"));
  EXPECT_EQ(journal->destroyed, 1);
  EXPECT_EQ(CurrentLink(), nullptr);
  EXPECT_THAT(host.OutputLines(), Contains("ReInit target failed."));
  const auto messages = host.Messages();
  ASSERT_EQ(messages.size(), 1U);
  EXPECT_TRUE(messages[0].posted);
  EXPECT_EQ(messages[0].wParam, static_cast<std::uintptr_t>(VARDEK_MSG_TARGET_GONE));
  EXPECT_EQ(messages[0].lParam, 0);
}

// A disconnected link is not closed after its failed Open, but the host is still told once.
TEST_F(MenuHandlersTest, FailedReInitOfADisconnectedLinkOnlyTellsTheHost) {
  StartSession();
  journal->openResult = 0;
  journal->disconnected = 1;
  ChooseSettings([](DialogView& v) {
    v.Select(S::kPortList, 1);
    v.Ok();
  });
  EXPECT_THAT(journal->calls, ElementsAre("Open(2,115200)"));
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 1);
}

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// With no host user interface the dialog is cancelled: the block is unchanged, the static link
// untouched and no ini file is written.
TEST_F(MenuHandlersTest, WithoutAHostTheDialogIsCancelledAndNothingChanges) {
  StartSession();
  SetHostUi(nullptr);
  menu[0].function(&menu[0]);
  EXPECT_TRUE(BlockIsAsBefore());
  EXPECT_THAT(staticJournal->calls, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(prefix.iniPath()));
}
#endif

}  // namespace
}  // namespace vardek
