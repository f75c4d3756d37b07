// The target settings dialog, played through the host's user interface.
#include "ui/CSettingsDlg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DriverFixture.h"
#include "hoststub/DialogView.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using C = CSettingsDlg;

// Fixture for driving CSettingsDlg through the host stub. Run plays a scripted user inside
// DoModal. After it returns, a test can check the host's records (message boxes, sizes, focus) and
// the ini file under prefix.
class SettingsDlgTest : public test::DriverFixture {
 protected:
  // Opens the dialog as the host does (option text given), lets the script play the user
  // and returns the dialog's result; after OK the choice is stored, as its callers do.
  intptr_t Run(const std::function<void(DialogView&)>& user, const std::string& options = "") {
    SetUpHost(options);
    // Clearing after SetUpHost means BoxTexts and MessageBoxes hold only what the dialog showed,
    // not anything recorded while the host was set up.
    host.ClearRecords();
    // The script takes user by reference, which stays valid because the host calls it during
    // DoModal, while Run is still on the stack.
    host.SetModalScript([&](HostDialog* d, const HostDialogOps* ops) {
      DialogView view(d, ops);
      user(view);
    });
    CSettingsDlg dialog;
    const intptr_t result = dialog.DoModal();
    // Store runs only after OK, so a cancelled dialog leaves both the record and the file
    // untouched (see CancelLeavesMemoryAndFileAsTheyWere).
    if (result == VARDEK_IDOK) {
      EXPECT_TRUE(dialog.Store(nullptr));
    }
    return result;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : host.MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
};

// The file has no ComPort key, so the port comes from the option text: -S5 selects the list entry
// "Com 5".
TEST_F(SettingsDlgTest, WithoutComPortKeyOpensOnThePortOfTheOptionText) {
  prefix.WriteIni("[Settings]\r\nBaudRate=9600\r\n");
  std::string selected;
  std::string portNumber;
  EXPECT_EQ(Run(
                [&](DialogView& v) {
                  const auto list = v.Control(C::kPortList);
                  selected = list.items.at(static_cast<std::size_t>(list.selection));
                  portNumber = v.Control(C::kPortNumber).text;
                  v.Cancel();
                },
                "-S5"),
            VARDEK_IDCANCEL);
  EXPECT_EQ(selected, "Com 5");
  EXPECT_EQ(portNumber, "3");  // read again with the default 3 for the port-number field
}

TEST_F(SettingsDlgTest, TabsHaveTheFixedSizeTheHostIsToDraw) {
  hoststub::ControlView tabs;
  hoststub::ControlView list;
  Run([&](DialogView& v) {
    tabs = v.Control(C::kTabs);
    list = v.Control(C::kPortList);
    v.Cancel();
  });
  // The tab control gets a fixed item size of 150 x 24, while the port list is never sized.
  ASSERT_TRUE(tabs.sized);
  EXPECT_EQ(tabs.itemSize.right, 150);
  EXPECT_EQ(tabs.itemSize.bottom, 24);
  EXPECT_FALSE(list.sized);  // the host's own size for the list's entries
}

TEST_F(SettingsDlgTest, PortListNamesEveryPortItStores) {
  std::vector<std::string> entries;
  Run([&](DialogView& v) {
    entries = v.Control(C::kPortList).items;
    // Only the last selection counts. List index p is stored as port p + 1, so index 127 becomes
    // 128 in both SerialPort and ComPort.
    v.Select(C::kPortList, 0);
    v.Select(C::kPortList, 127);
    v.Ok();
  });
  ASSERT_EQ(entries.size(), 128U);
  for (std::size_t p = 0; p < entries.size(); ++p)
    EXPECT_EQ(entries[p], "Com " + std::to_string(p + 1));
  EXPECT_EQ(DriverSettings().block.SerialPort, 128);
  EXPECT_EQ(DriverSettings().ComPort, 128);
}

TEST_F(SettingsDlgTest, DebugTypeOneOpensOnTheOnlyTabAndIsWrittenBackAsZero) {
  // DebugType=1 in the file still gives the single "Hard Debug" tab, and OK writes the key back as
  // 0.
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\nComPort=4\r\n");
  EXPECT_EQ(Run([](DialogView& v) {
              const auto tabs = v.Control(C::kTabs);
              EXPECT_THAT(tabs.items, ElementsAre("Hard Debug"));
              EXPECT_EQ(tabs.selection, 0);
              EXPECT_TRUE(v.Control(C::kPortList).visible);
              EXPECT_TRUE(v.Control(C::kBaudRate).visible);
              EXPECT_TRUE(v.Control(C::kBaudRateLabel).visible);
              EXPECT_FALSE(v.Control(C::kPortNumber).visible);
              v.Ok();
            }),
            VARDEK_IDOK);
  EXPECT_EQ(DriverSettings().DebugType, 0);
  EXPECT_THAT(prefix.ReadIni(), ::testing::HasSubstr("DebugType=0\r\n"));
}

TEST_F(SettingsDlgTest, HiddenFieldsStayHiddenAndAreWrittenBackUnchanged) {
  // These four keys have no visible control. Their values are loaded (BegAdr=256 is shown as
  // "0x0100") and written back as read.
  prefix.WriteIni("[Settings]\r\nXtal=12\r\nBegAdr=256\r\nbUseFlash=0\r\nbBankSwitch=1\r\n");
  EXPECT_EQ(Run([](DialogView& v) {
              EXPECT_EQ(v.Control(C::kEpromStart).text, "0x0100");
              EXPECT_EQ(v.Control(C::kXtal).text, "12");
              for (const int id : {C::kUseFlash, C::kBankSwitch, C::kXtal, C::kXtalLabel,
                                   C::kEpromStart, C::kEpromStartLabel})
                EXPECT_FALSE(v.Control(id).visible) << id;
              EXPECT_TRUE(v.Control(C::kPasswd).visible);
              // The user cannot reach a hidden control.
              v.SetText(C::kXtal, "99");
              v.Click(C::kUseFlash);
              v.Ok();
            }),
            VARDEK_IDOK);
  // Keys already in the file keep their place and value. The missing ones are appended with their
  // defaults: ComPort 3 and BaudRate 115200.
  EXPECT_EQ(prefix.ReadIni(),
            "[Settings]\r\nXtal=12\r\nBegAdr=256\r\nbUseFlash=0\r\nbBankSwitch=1\r\n"
            "DebugType=0\r\nComPort=3\r\nBaudRate=115200\r\n");
  EXPECT_EQ(DriverSettings().bUseFlash, 0);
  EXPECT_EQ(DriverSettings().bBankSwitch, 1);
}

// The baud rate is checked on every change. "11520" passes silently, while an empty text shows a
// message box at once and puts the focus back on the field.
TEST_F(SettingsDlgTest, EmptyingTheBaudRateComplainsAtOnce) {
  int boxesAfterEmptying = -1;
  int focus = -1;
  Run([&](DialogView& v) {
    EXPECT_EQ(v.Control(C::kBaudRate).text, "115200");
    v.SetText(C::kBaudRate, "11520");  // still an integer: silent
    v.SetText(C::kBaudRate, "");
    boxesAfterEmptying = static_cast<int>(host.MessageBoxes().size());
    focus = v.Focus();
    v.Ok();  // refused: the check fails again and the dialog stays
    // Result stays 0 while the dialog is still open after the refused OK.
    EXPECT_EQ(v.Result(), 0);
    v.Cancel();
  });
  EXPECT_EQ(boxesAfterEmptying, 1);
  EXPECT_EQ(focus, C::kBaudRate);
  EXPECT_THAT(BoxTexts(), ElementsAre("Please enter an integer.", "Please enter an integer."));
  // Cancel after a failed check never reaches Store, so no file is created.
  EXPECT_FALSE(std::filesystem::exists(prefix.iniPath()));
}

TEST_F(SettingsDlgTest, CancelLeavesMemoryAndFileAsTheyWere) {
  const std::string file = "[Settings]\r\nComPort=6\r\nBaudRate=9600\r\n";
  prefix.WriteIni(file);
  EXPECT_EQ(Run(
                [](DialogView& v) {
                  EXPECT_EQ(v.Control(C::kCacheCode).check, 0);
                  // The option text -O1 starts the dialog with Cache Data ticked and Cache Code
                  // not.
                  EXPECT_EQ(v.Control(C::kCacheData).check, 1);  // -O1 of the option text
                  v.Click(C::kCacheCode);
                  v.Click(C::kCacheData);
                  v.Select(C::kPortList, 1);
                  v.SetText(C::kBaudRate, "57600");
                  v.Cancel();
                },
                "-O1"),
            VARDEK_IDCANCEL);
  // The record still holds the option value, port 3 and rate 115200. These are neither the file's
  // 6 and 9600 nor the user's changed values.
  const DriverSettingsRecord& s = DriverSettings();
  EXPECT_EQ(s.block.Options, kOptionCacheData);
  EXPECT_EQ(s.block.SerialPort, 3);
  EXPECT_EQ(s.block.BaudRate, 115200);
  EXPECT_EQ(prefix.ReadIni(), file);
}

TEST_F(SettingsDlgTest, OkWritesTheSevenKeysInOrderAndNothingElse) {
  // A comment line, foreign keys and another section surround the keys the dialog owns. The test
  // checks that they survive OK.
  prefix.WriteIni(
      "; shared by both drivers\r\n[Settings]\r\nLogCmd=1\r\nBaudRate=9600\r\nOther=keep me\r\n"
      "[UserSettings]\r\nDisValidOnly=1\r\n");
  EXPECT_EQ(Run([](DialogView& v) {
              v.Select(C::kPortList, 6);
              v.SetText(C::kBaudRate, "57600");
              v.Ok();
            }),
            VARDEK_IDOK);
  // BaudRate is updated in place. The other six keys are appended in the order DebugType, ComPort,
  // bUseFlash, bBankSwitch, Xtal, BegAdr. List index 6 becomes ComPort=7.
  EXPECT_EQ(prefix.ReadIni(),
            "; shared by both drivers\r\n[Settings]\r\nLogCmd=1\r\nBaudRate=57600\r\n"
            "Other=keep me\r\nDebugType=0\r\nComPort=7\r\nbUseFlash=1\r\nbBankSwitch=0\r\n"
            "Xtal=3\r\nBegAdr=0\r\n[UserSettings]\r\nDisValidOnly=1\r\n");
  const DriverSettingsRecord& s = DriverSettings();
  EXPECT_EQ(s.ComPort, 7);
  EXPECT_EQ(s.block.SerialPort, 7);
  EXPECT_EQ(s.block.BaudRate, 57600);
}

TEST_F(SettingsDlgTest, OkCreatesTheFolderOfTheFile) {
  // With no file beforehand, OK creates the file and writes all seven keys with their defaults.
  EXPECT_EQ(Run([](DialogView& v) { v.Ok(); }), VARDEK_IDOK);
  EXPECT_EQ(prefix.ReadIni(),
            "[Settings]\r\nDebugType=0\r\nComPort=3\r\nBaudRate=115200\r\nbUseFlash=1\r\n"
            "bBankSwitch=0\r\nXtal=3\r\nBegAdr=0\r\n");
}

// Every text change updates PasswdValue through hexadecimal parsing. "0x1F" gives 0x1F, and "ab-c"
// stops at '-' to give 0xAB. No message box appears, and the text never reaches the ini file.
TEST_F(SettingsDlgTest, PasswdIsReadAsHexOnEveryChangeAndNeverStored) {
  PasswdValue() = 0;
  Run([](DialogView& v) {
    v.SetText(C::kPasswd, "0x1F");
    EXPECT_EQ(PasswdValue(), 0x1FU);
    v.SetText(C::kPasswd, "ab-c");
    EXPECT_EQ(PasswdValue(), 0xABU);
    v.Ok();
  });
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_THAT(prefix.ReadIni(), ::testing::Not(::testing::HasSubstr("ab")));
}

// A text and the value ParsePasswd is expected to return for it.
struct PasswdCase {
  const char* text;
  std::uint32_t value;
};

class ParsePasswdTest : public ::testing::TestWithParam<PasswdCase> {};

TEST_P(ParsePasswdTest, ReadsHexUpToTheFirstOtherCharacter) {
  EXPECT_EQ(ParsePasswd(GetParam().text), GetParam().value);
}

// Worked cases: "0x" with no digits gives 0. "x12" gives 0 because x is not a digit without a
// leading 0. "12g4" stops at g, giving 0x12. Nine hex digits exceed 32 bits and give 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Texts, ParsePasswdTest,
                         ::testing::Values(PasswdCase{"", 0}, PasswdCase{"0x", 0},
                                           PasswdCase{"1234", 0x1234}, PasswdCase{"0XbeeF", 0xBEEF},
                                           PasswdCase{"12g4", 0x12}, PasswdCase{"x12", 0},
                                           PasswdCase{"123456789", 0xFFFFFFFF}));

TEST_F(SettingsDlgTest, TextFormShowsWhatTheUserSees) {
  std::string form;
  std::int32_t focus = -1;
  Run(
      [&](DialogView& v) {
        form = v.Render();
        focus = v.Focus();
        v.Cancel();
      },
      "-S2 -O4");
  // -S2 selects list index 1 and -O4 ticks Cache Code. The focus starts on 1013, the first control
  // of the form.
  EXPECT_EQ(focus, 1013);
  std::string ports = "  [1009] choose:";
  // Each choice is written as "index Com index+1", and the selected one (index 1) is bracketed.
  for (int i = 0; i < 128; ++i) {
    const std::string choice = std::to_string(i) + " Com " + std::to_string(i + 1);
    ports += " " + (i == 1 ? "[" + choice + "]" : choice);
  }
  // The list wraps at the width of a terminal; its choices, joined again, are every port.
  std::string joined = form;
  // Each wrapped line break plus its 17-space indent (18 characters) is turned back into one
  // space, so the port choices compare as one line.
  for (std::size_t brk; (brk = joined.find("\n                 ")) != std::string::npos;)
    joined.replace(brk, 18, " ");
  EXPECT_EQ(joined,
            "== Settings  V1.0.1 ==\n"
            "  [1013] [ ] Cache &Data\n"
            "  [5001] [ ] Cache &Xdata\n"
            "  [5002] [x] Cache &Code\n"
            "  [1] <OK>\n"
            "  [2] <Cancel>\n"
            "  -- Port Settings --\n" +
                ports +
                "\n"
                "  [1010] = 115200\n"
                "  &Port:\n"
                "  &Baudrate:\n"
                "  -- Cache Options --\n"
                "  [5013] choose: [0 Hard Debug]\n"
                "  passwd:\n"
                "  [5032] = \n"
                "  (ID VALUE fills or chooses, ID presses or toggles; ok, cancel, close, show)\n");
}

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// With no user interface to answer it, DoModal reports Cancel and nothing is written.
TEST_F(SettingsDlgTest, WithoutAnyoneToAnswerTheDialogIsCancelled) {
  SetUpHost();
  SetHostUi(nullptr);
  CSettingsDlg dialog;
  EXPECT_EQ(dialog.DoModal(), VARDEK_IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(prefix.iniPath()));
}
#endif

}  // namespace
}  // namespace vardek
