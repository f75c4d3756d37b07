// DllUv3Cap's setup dialogs and the option text they write back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "HostFixture.h"
#include "hoststub/DialogView.h"
#include "ui/CFlashSetupDlg.h"
#include "ui/CSettingsDlg.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using ::testing::IsEmpty;
using F = CFlashSetupDlg;

// Gives DllUv3Cap a request whose options point into a buffer of marks, and scripts what the user
// does in the modal dialog the call opens. A test can then check both the text written back and
// how far the write reached.
class SetupDialogsTest : public test::HostFixture {
 protected:
  // A project's option text in the host's buffer, the rest of which holds marks.
  void SetText(const char* text) {
    // The '#' marks let UntouchedFrom find any byte written beyond the text. The memcpy copies the
    // terminator too, and the text must fit in VARDEK_ENUM_OPTIONS_SIZE bytes with it.
    buffer.assign(VARDEK_ENUM_OPTIONS_SIZE, '#');
    std::memcpy(buffer.data(), text, std::strlen(text) + 1);
    request.name = "Target 1";
    request.options = buffer.data();
  }
  void Play(const std::function<void(DialogView&)>& user) {
    // The script runs when the driver opens its dialog. It copies user so it outlives this call,
    // and it wraps the dialog and its ops in a DialogView for clicking and reading controls.
    host.SetModalScript([user](HostDialog* d, const HostDialogOps* ops) {
      DialogView view(d, ops);
      user(view);
    });
  }
  // Nothing written from this offset on.
  bool UntouchedFrom(std::size_t offset) const {
    // The offset counts from the buffer's start. Every byte from there to the end must still be a
    // mark.
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end(),
                       [](char c) { return c == '#'; });
  }

  std::vector<char> buffer;
  // Its options point into buffer. Its name is what the flash setup copies into
  // DriverSettings().block.nameText, as the first test checks.
  CapRequest request{};
};

// Even with every download function cleared, OK returns 1 and writes the text with -O0. Exactly
// one warning box is shown.
TEST_F(SetupDialogsTest, AllDownloadBoxesClearedWarnsAndWritesZero) {
  SetText("-S4 -B9600 -O1792");
  Play([](DialogView& v) {
    // Click toggles a box: all three start set under -O1792 and end cleared.
    for (const int id : {F::kEraseFlash, F::kProgramFlash, F::kVerifyFlash}) v.Click(id);
    v.Ok();
  });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 1U);
  EXPECT_STREQ(request.options, "-S4 -B9600 -O0");
  ASSERT_EQ(host.MessageBoxes().size(), 1U);
  const auto box = host.MessageBoxes()[0];
  EXPECT_EQ(box.text, "Nothing to do. All Download Functions are now disabled.");
  EXPECT_EQ(box.caption, "Flash Download Warning");
  EXPECT_EQ(box.type, VARDEK_MB_OK | VARDEK_MB_ICONWARNING);
  EXPECT_STREQ(DriverSettings().block.nameText, "Target 1");
}

// Cancel returns 0 and leaves the text as it was, even after a box changed. No box is shown.
TEST_F(SetupDialogsTest, FlashSetupCancelWritesNothing) {
  SetText("-S4 -O1792");
  Play([](DialogView& v) {
    v.Click(F::kEraseFlash);
    v.Cancel();
  });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 0U);
  EXPECT_STREQ(request.options, "-S4 -O1792");
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

// The text lacks -S and -B, so write-back adds them with the values an empty text gets. Verify is
// cleared, -O1799 becomes -O775, and with a function still checked there is no warning.
TEST_F(SetupDialogsTest, FlashSetupWithAFunctionLeftWritesWithoutWarning) {
  SetText("-O1799");
  Play([](DialogView& v) {
    v.Click(F::kVerifyFlash);
    v.Ok();
  });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 1U);
  EXPECT_STREQ(request.options, "-S3 -B115200 -O775");
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

// List index 7 selects port 8, written as -S8 and as ComPort=8 in the file. The cache click turns
// -O7 into -O3.
TEST_F(SetupDialogsTest, TargetSettingsOkWritesTheOptionText) {
  SetText("-S2 -B9600 -O7");
  Play([](DialogView& v) {
    v.Select(CSettingsDlg::kPortList, 7);
    v.Click(CSettingsDlg::kCacheCode);
    v.Ok();
  });
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 1U);
  // The speed comes from the file (its default) when the dialog opens.
  EXPECT_STREQ(request.options, "-S8 -B115200 -O3");
  EXPECT_THAT(prefix.ReadIni(), ::testing::HasSubstr("ComPort=8\r\n"));
}

TEST_F(SetupDialogsTest, TargetSettingsCancelWritesNothing) {
  SetText("-S2");
  Play([](DialogView& v) { v.Cancel(); });
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 0U);
  EXPECT_STREQ(request.options, "-S2");
}

// The option text a dialog's OK writes back, whatever the text was before.
struct WriteBackCase {
  const char* name;
  std::uint32_t code;  // 1 target settings, 110 flash download setup
  const char* before;
  // Control ids, clicked in this order before OK.
  std::vector<int> clicks;
  // The exact text request.options must hold after OK.
  const char* after;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const WriteBackCase& c, std::ostream* out) { *out << c.name; }

class OptionTextWriteBackTest : public SetupDialogsTest,
                                public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(OptionTextWriteBackTest, OkWritesTheWholeTextAndNothingBeyondIt) {
  const WriteBackCase& c = GetParam();
  SetText(c.before);
  Play([&c](DialogView& v) {
    for (const int id : c.clicks) v.Click(id);
    v.Ok();
  });
  EXPECT_EQ(exports.DllUv3Cap(c.code, &request), 1U);
  EXPECT_STREQ(request.options, c.after);
  // Where the new text is shorter, the old text's bytes past its terminator are no longer marks,
  // so the check starts past the longer of the two. For example, "-S3 -B9600 -O0" (14) to "-S3
  // -B9600 -O1792" (17) checks from 18 on.
  EXPECT_TRUE(UntouchedFrom(std::max(std::strlen(c.before), std::strlen(c.after)) + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OptionTextWriteBackTest,
    ::testing::Values(WriteBackCase{"LongerThanBefore",
                                    110,
                                    "-S3 -B9600 -O0",
                                    {F::kEraseFlash, F::kProgramFlash, F::kVerifyFlash},
                                    "-S3 -B9600 -O1792"},
                      WriteBackCase{"FlashSetupFromEmpty", 110, "", {}, "-S3 -B115200 -O1792"},
                      WriteBackCase{"SettingsFromEmpty", 1, "", {}, "-S3 -B115200 -O1792"},
                      WriteBackCase{"LongestText",
                                    110,
                                    "-S-2147483648 -B-2147483648 -O-2147483648",
                                    {},
                                    "-S-2147483648 -B-2147483648 -O-2147483648"}),
    [](const ::testing::TestParamInfo<WriteBackCase>& info) { return info.param.name; });

// The settings are still parsed behind the mark, so the dialog shows Com 5 and 9600. OK keeps the
// mark and the existing lines, and appends only the keys the file lacked.
TEST_F(SetupDialogsTest, AFileStartingWithAByteOrderMarkIsReadAndKeptWhole) {
  // As an editor saves it: the mark, then the driver's own section.
  const std::string mark = "\xEF\xBB\xBF";
  prefix.WriteIni(mark + "[Settings]\r\nComPort=5\r\nBaudRate=9600\r\nbUseFlash=0\r\n");
  SetText("-S4");
  std::string port;
  std::string speed;
  Play([&](DialogView& v) {
    const auto list = v.Control(CSettingsDlg::kPortList);
    port = list.items.at(static_cast<std::size_t>(list.selection));
    speed = v.Control(CSettingsDlg::kBaudRate).text;
    v.Ok();
  });
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 1U);
  EXPECT_EQ(port, "Com 5");
  EXPECT_EQ(speed, "9600");
  EXPECT_EQ(prefix.ReadIni(), mark +
                                  "[Settings]\r\nComPort=5\r\nBaudRate=9600\r\nbUseFlash=0\r\n"
                                  "DebugType=0\r\nbBankSwitch=0\r\nXtal=3\r\nBegAdr=0\r\n");
  // Rereading the file must give bUseFlash back as 0, not a default.
  LoadSettings();
  EXPECT_EQ(DriverSettings().bUseFlash, 0);  // a re-initialisation would not erase the chip
}

// Each stored ComPort value falls outside the port list.
class StoredPortTest : public SetupDialogsTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoredPortTest, APortTheListDoesNotHoldShowsTheFirstOneAndOkReplacesIt) {
  prefix.WriteIni("[Settings]\r\nComPort=" + std::to_string(GetParam()) + "\r\n");
  SetText("-S4");
  std::string shown;
  std::vector<int> focus;
  Play([&](DialogView& v) {
    const auto list = v.Control(CSettingsDlg::kPortList);
    shown = list.selection >= 0 ? list.items.at(static_cast<std::size_t>(list.selection)) : "";
    focus.push_back(v.Focus());
    v.Ok();
    focus.push_back(v.Focus());
  });
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 1U);
  EXPECT_EQ(shown, "Com 1");
  // Focus is read before and after OK and is never on kPortNumber. The out-of-range value
  // therefore raised no validation that moved focus there.
  EXPECT_THAT(focus, ::testing::Each(::testing::Ne(CSettingsDlg::kPortNumber)));
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  // OK replaces the stored value with the shown first port.
  EXPECT_THAT(prefix.ReadIni(), ::testing::HasSubstr("ComPort=1\r\n"));
}

INSTANTIATE_TEST_SUITE_P(OutsideTheList, StoredPortTest,
                         ::testing::Values(0, -1, 129, 65535, 65536, 70000, 2147483647));

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// Without a host interface, neither dialog opens, both return 0 and the text is unchanged.
TEST_F(SetupDialogsTest, WithoutAHostNothingIsShownOrWritten) {
  SetText("-S4");
  SetHostUi(nullptr);
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 0U);
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 0U);
  EXPECT_STREQ(request.options, "-S4");
}
#endif

// A null request, or one with no options text, returns 0 before any window is created.
TEST_F(SetupDialogsTest, MissingRecordOrTextShowsNothing) {
  EXPECT_EQ(exports.DllUv3Cap(1, nullptr), 0U);
  EXPECT_EQ(exports.DllUv3Cap(110, nullptr), 0U);
  CapRequest empty{};
  EXPECT_EQ(exports.DllUv3Cap(110, &empty), 0U);
  EXPECT_THAT(host.Windows(), IsEmpty());
}

}  // namespace
}  // namespace vardek
