// DllUv3Cap's setup dialogs and the option text they write back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "HostFixture.h"
#include "hoststub/DialogView.h"
#include "ui/CFlashSetupDlg.h"
#include "ui/CSettingsDlg.h"
#include "ui/DriverSettings.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using ::testing::IsEmpty;
using F = CFlashSetupDlg;

class SetupDialogsTest : public test::HostFixture {
 protected:
  // A project's option text in a buffer of the given room, with a guard after it.
  void SetText(const char* text, std::uint32_t room) {
    buffer.assign(room + kGuard, '#');
    std::memcpy(buffer.data(), text, std::strlen(text) + 1);
    request.name = "Target 1";
    request.options = buffer.data();
    request.optionsSize = room;
  }
  void Play(const std::function<void(DialogView&)>& user) {
    host.SetModalScript([user](HostDialog* d, const HostDialogOps* ops) {
      DialogView view(d, ops);
      user(view);
    });
  }
  bool GuardIntact(std::size_t room) const {
    return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(),
                       [](char c) { return c == '#'; });
  }

  static constexpr std::size_t kGuard = 16;
  std::vector<char> buffer;
  CapRequest request{};
};

TEST_F(SetupDialogsTest, AllDownloadBoxesClearedWarnsAndWritesZero) {
  SetText("-S4 -B9600 -O1792", 64);
  Play([](DialogView& v) {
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

TEST_F(SetupDialogsTest, FlashSetupCancelWritesNothing) {
  SetText("-S4 -O1792", 64);
  Play([](DialogView& v) {
    v.Click(F::kEraseFlash);
    v.Cancel();
  });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 0U);
  EXPECT_STREQ(request.options, "-S4 -O1792");
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

TEST_F(SetupDialogsTest, FlashSetupWithAFunctionLeftWritesWithoutWarning) {
  SetText("-O1799", 64);
  Play([](DialogView& v) {
    v.Click(F::kVerifyFlash);
    v.Ok();
  });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 1U);
  EXPECT_STREQ(request.options, "-S3 -B115200 -O775");
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

TEST_F(SetupDialogsTest, TargetSettingsOkWritesTheOptionText) {
  SetText("-S2 -B9600 -O7", 64);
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
  SetText("-S2", 64);
  Play([](DialogView& v) { v.Cancel(); });
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 0U);
  EXPECT_STREQ(request.options, "-S2");
}

TEST_F(SetupDialogsTest, WriteBackStaysInsideTheRoomTheHostGives) {
  SetText("-S4", 10);
  Play([](DialogView& v) { v.Ok(); });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 1U);
  EXPECT_STREQ(request.options, "-S4 -B115");
  EXPECT_TRUE(GuardIntact(10));
}

TEST_F(SetupDialogsTest, WithoutARoomTheTextKeepsItsLength) {
  SetText("-B9600", 7);
  request.optionsSize = 0;
  Play([](DialogView& v) { v.Ok(); });
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 1U);
  EXPECT_STREQ(request.options, "-S3 -B");  // six characters, as the text had
  EXPECT_TRUE(GuardIntact(7));
}

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
TEST_F(SetupDialogsTest, WithoutAHostNothingIsShownOrWritten) {
  SetText("-S4", 64);
  SetHostUi(nullptr);
  EXPECT_EQ(exports.DllUv3Cap(1, &request), 0U);
  EXPECT_EQ(exports.DllUv3Cap(110, &request), 0U);
  EXPECT_STREQ(request.options, "-S4");
}
#endif

TEST_F(SetupDialogsTest, MissingRecordOrTextShowsNothing) {
  EXPECT_EQ(exports.DllUv3Cap(1, nullptr), 0U);
  EXPECT_EQ(exports.DllUv3Cap(110, nullptr), 0U);
  CapRequest empty{};
  EXPECT_EQ(exports.DllUv3Cap(110, &empty), 0U);
  EXPECT_THAT(host.Windows(), IsEmpty());
}

}  // namespace
}  // namespace vardek
