// The flash download setup dialog.
#include "ui/CFlashSetupDlg.h"

#include <gtest/gtest.h>

#include "DriverFixture.h"
#include "hoststub/DialogView.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using C = CFlashSetupDlg;

// The options are stored before the dialog is built, so the dialog reads them when it opens. The
// dialog lives only for this one run.
class FlashSetupDlgTest : public test::DriverFixture {
 protected:
  intptr_t Run(std::uint32_t options, const std::function<void(DialogView&)>& user) {
    SetUpHost();
    DriverSettings().block.Options = options;
    host.SetModalScript([&](HostDialog* d, const HostDialogOps* ops) {
      DialogView view(d, ops);
      user(view);
    });
    CFlashSetupDlg dialog;
    return dialog.DoModal();
  }
};

// The expected values trace the bits. 0x503 has erase (0x100) and verify (0x400) set and program
// (0x200) clear. Clicking erase off and program on gives 0x603, while the low bits 0x03 stay as
// they were.
TEST_F(FlashSetupDlgTest, BoxesShowTheDownloadBitsAndOkTakesTheClicks) {
  EXPECT_EQ(Run(0x503,
                [](DialogView& v) {
                  EXPECT_EQ(v.Caption(), "Flash Download Setup");
                  EXPECT_EQ(v.Control(C::kEraseFlash).check, 1);
                  EXPECT_EQ(v.Control(C::kProgramFlash).check, 0);
                  EXPECT_EQ(v.Control(C::kVerifyFlash).check, 1);
                  v.Click(C::kEraseFlash);
                  v.Click(C::kProgramFlash);
                  EXPECT_EQ(v.Control(C::kEraseFlash).check, 0);
                  EXPECT_EQ(v.Control(C::kProgramFlash).check, 1);
                  v.Ok();
                }),
            VARDEK_IDOK);
  EXPECT_EQ(DriverSettings().block.Options, 0x603U);  // the cache bits pass through
}

// 0x700 has all three download bits set. Verify is turned off and then the dialog is cancelled, so
// all three bits are left as they were.
TEST_F(FlashSetupDlgTest, CancelLeavesTheBitsAsTheyWere) {
  EXPECT_EQ(Run(0x700,
                [](DialogView& v) {
                  v.Click(C::kVerifyFlash);
                  v.Cancel();
                }),
            VARDEK_IDCANCEL);
  EXPECT_EQ(DriverSettings().block.Options, 0x700U);
}

// The RST box can be ticked, but no options bit or file key follows it. After OK the options are
// still 0x700, and no configuration file has been written.
TEST_F(FlashSetupDlgTest, RstToIoBoxIsShownAndChangesNothing) {
  Run(0x700, [](DialogView& v) {
    const auto box = v.Control(C::kRstToIo);
    EXPECT_TRUE(box.visible);
    EXPECT_EQ(box.text, "Port \"RST\" change to \"IO\"");
    EXPECT_EQ(box.check, 0);  // nothing sets it when the dialog opens
    v.Click(C::kRstToIo);
    EXPECT_EQ(v.Control(C::kRstToIo).check, 1);
    v.Ok();
  });
  EXPECT_EQ(DriverSettings().block.Options, 0x700U);
  EXPECT_FALSE(std::filesystem::exists(prefix.iniPath()));
}

}  // namespace
}  // namespace vardek
