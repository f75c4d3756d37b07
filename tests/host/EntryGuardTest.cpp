// Whatever a host's callback throws while the driver serves the host stays on the driver's
// side of the boundary: the call ends as a failure and the user is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "HostFixture.h"
#include "host/MenuHandlers.h"
#include "hoststub/DialogView.h"
#include "ui/COptionsDlg.h"
#include "ui/CSettingsDlg.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using hoststub::HostStandIn;

// A host whose message box or save-file dialog fails once.
class FailingHost : public HostStandIn::Listener {
 public:
  // Each parameter case reaches the driver through one host entry (a menu function, a capability
  // export, a dialog action or a modeless dialog's button) and sets up the host's next modal
  // dialog, message box or save-file dialog to throw. The fixture initialises the driver with the
  // menu pointer, installs FailingHost as the listener and prepares a request whose options buffer
  // holds -S4. The single test checks that the call does not throw, that the expected report box
  // was shown, and that the options buffer is unchanged. failBox and failSave each arm a single
  // throw: std::exchange clears the flag before throwing, so the message box that reports the
  // failure is not failed in turn.
  bool failBox = false;
  bool failSave = false;
  std::optional<int> OnMessageBox(const HostStandIn::MessageBox&) override {
    if (std::exchange(failBox, false)) throw std::runtime_error("host failed");
    return std::nullopt;
  }
  std::optional<std::string> OnSaveFile(const HostStandIn::SaveFileRequest&) override {
    if (std::exchange(failSave, false)) throw std::runtime_error("host failed");
    return std::nullopt;
  }
};

// Declared early so EntryCase can hold a function that takes the fixture.
class EntryGuardTest;

struct EntryCase {
  const char* name;
  std::function<void(EntryGuardTest&)> call;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class EntryGuardTest : public test::HostFixture, public ::testing::WithParamInterface<EntryCase> {
 public:
  // What the cases reach.
  using HostFixture::exports;
  using HostFixture::host;
  // Init receives the address of this pointer, and the cases then call menu[0] and menu[1], so
  // Init is what fills it.
  MenuEntry* menu = nullptr;
  FailingHost failing;
  // This buffer is compared after each case to show that nothing was written back into the
  // request.
  char options[VARDEK_ENUM_OPTIONS_SIZE] = {};
  CapRequest request{};

  // After this, every modal dialog the driver opens throws from the host's side.
  void ModalScriptThrows() {
    host.SetModalScript(
        [](HostDialog*, const HostDialogOps*) { throw std::runtime_error("host failed"); });
  }

 protected:
  void SetUp() override {
    HostFixture::SetUp();
    Init(0x307, reinterpret_cast<std::uintptr_t>(&menu));
    host.SetListener(&failing);
    std::strcpy(options, "-S4");
    request.name = "Target 1";
    request.options = options;
  }
  void TearDown() override {
    host.SetListener(nullptr);
    HostFixture::TearDown();
  }
  // This looks for the exact report text, which ends with the exception's message, "host failed".
  bool Reported() const {
    for (const auto& box : host.MessageBoxes())
      if (box.text ==
          "The driver could not complete the request: an unexpected error "
          "(host failed).")
        return true;
    return false;
  }
};

TEST_P(EntryGuardTest, NothingThrownReachesTheHostAndTheUserIsTold) {
  EXPECT_NO_THROW(GetParam().call(*this));
  EXPECT_TRUE(Reported()) << host.MessageBoxes().size() << " message boxes";
  EXPECT_STREQ(options, "-S4");  // nothing written back
}

INSTANTIATE_TEST_SUITE_P(
    HostCalls, EntryGuardTest,
    ::testing::Values(
        EntryCase{"SettingsMenu",
                  [](EntryGuardTest& t) {
                    t.ModalScriptThrows();
                    // The settings entry opens its dialog modally, and the host throws from that
                    // dialog.
                    t.menu[0].function(&t.menu[0]);
                  }},
        EntryCase{"TargetSettingsExport",
                  [](EntryGuardTest& t) {
                    t.ModalScriptThrows();
                    EXPECT_EQ(t.exports.DllUv3Cap(1, &t.request), 0U);
                  }},
        EntryCase{"FlashSetupExport",
                  [](EntryGuardTest& t) {
                    t.ModalScriptThrows();
                    // Capability 110 must also return 0 after the throw.
                    EXPECT_EQ(t.exports.DllUv3Cap(110, &t.request), 0U);
                  }},
        EntryCase{"DialogAction",
                  [](EntryGuardTest& t) {
                    // The check of the emptied field shows its message: the host fails there.
                    t.host.SetModalScript([&t](HostDialog* d, const HostDialogOps* ops) {
                      DialogView view(d, ops);
                      // The flag is set inside the script, once the dialog is open, so the throw
                      // comes from the field check's message box and not earlier.
                      t.failing.failBox = true;
                      view.SetText(CSettingsDlg::kBaudRate, "");
                      view.Cancel();
                    });
                    EXPECT_EQ(t.exports.DllUv3Cap(1, &t.request), 0U);
                  }},
        EntryCase{"OptionsDialogButton",
                  [](EntryGuardTest& t) {
                    // This entry leaves a window open instead of a modal dialog, so the test finds
                    // it in Windows() and clicks its button directly.
                    t.menu[1].function(&t.menu[1]);
                    const auto windows = t.host.Windows();
                    ASSERT_EQ(windows.size(), 1U);
                    // Only the save-file request raised by that button throws.
                    t.failing.failSave = true;
                    DialogView(windows[0].dialog, windows[0].ops).Click(COptionsDlg::kSaveRomCache);
                    t.menu[1].function(&t.menu[1]);
                  }}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vardek
