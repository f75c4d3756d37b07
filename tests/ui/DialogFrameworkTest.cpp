// The dialog framework: control state, data exchange with validation, handlers, runs.
#include "platform/Dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>

#include "DriverFixture.h"
#include "HeadlessUi.h"
#include "hoststub/DialogView.h"
#include "platform/HostUi.h"

namespace vardek {
namespace {

using hoststub::DialogView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Control ids for the test dialog. The events record them as numbers, so "text 10" means kCount
// and "command 12" means kFlag.
enum : int {
  kCount = 10,
  kLevel = 11,
  kFlag = 12,
  kSecret = 13,
  kChoice = 14,
  kDigits = 15,
  kShown = 16,
  kPort = 17
};

// One control of each kind the tests touch. The label at id -1 cannot be reached by id. kPort is
// both hidden and digits-only, so one control covers the hidden out-of-range case.
const HostDialogControl kControls[] = {
    {-1, VARDEK_CTL_STATIC, "Count:", 0, 0, 20, 8, 0},
    {kCount, VARDEK_CTL_EDIT, "", 0, 0, 20, 8, 0},
    {kLevel, VARDEK_CTL_EDIT, "", 0, 0, 20, 8, 0},
    {kFlag, VARDEK_CTL_CHECKBOX, "Flag", 0, 0, 20, 8, 0},
    {kSecret, VARDEK_CTL_EDIT, "", 0, 0, 20, 8, VARDEK_STYLE_HIDDEN},
    {kChoice, VARDEK_CTL_DROPDOWN, "", 0, 0, 20, 8, 0},
    {kDigits, VARDEK_CTL_EDIT, "", 0, 0, 20, 8, VARDEK_STYLE_DIGITS_ONLY},
    {kShown, VARDEK_CTL_EDIT, "fixed", 0, 0, 20, 8, VARDEK_STYLE_READONLY},
    {kPort, VARDEK_CTL_EDIT, "", 0, 0, 20, 8, VARDEK_STYLE_HIDDEN | VARDEK_STYLE_DIGITS_ONLY},
    {VARDEK_IDOK, VARDEK_CTL_DEFAULT_BUTTON, "OK", 0, 0, 20, 8, 0},
    {VARDEK_IDCANCEL, VARDEK_CTL_BUTTON, "Cancel", 0, 0, 20, 8, 0},
};

// The size of the control array gives the control count, so a control added to kControls needs no
// change here.
const HostDialogTemplate kTemplate = {
    99,
    "Test",
    0,
    0,
    100,
    100,
    "System",
    8,
    VARDEK_DLG_POPUP,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};

// A dialog whose exchanged fields are public, so tests set them before a run and read them after
// it. Its handlers only append to events, so the tests can check the order and number of calls.
class TestDialog : public platform::Dialog {
 public:
  TestDialog() : Dialog(kTemplate) {}

  std::int32_t count = 42;
  std::int32_t level = 5;
  std::int32_t flag = 1;
  std::string secret = "hidden";
  std::int32_t port = 8;
  bool exchangePort = false;
  std::vector<std::string> events;
  // Counts the OnDestroyed calls, to show that a second DestroyWindow reports nothing.
  int destroyed = 0;

 protected:
  // The init changes the controls itself. The dropdown gets two items with the second selected.
  // The count box is given "43" only to be overwritten by UpdateData(false), which writes count
  // back, so the user sees 42. "init" is recorded after these changes.
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    SetItems(kChoice, {"a", "b"});
    SetSelection(kChoice, 1);
    SetItemText(kCount, "43");  // the dialog's own change: no handler runs
    UpdateData(false);
    events.push_back("init");
    return true;
  }
  // The order of these calls is the order of the checks, and on OK the first failure stops the
  // transfer. So a bad count or level leaves flag as it was, which ValidationTest relies on. port
  // takes part only when exchangePort is set, which keeps it out of the other tests.
  void DoDataExchange(platform::DataExchange& dx) override {
    dx.Integer(kCount, count);
    dx.Integer(kLevel, level, 1, 9);
    dx.Check(kFlag, flag);
    dx.Text(kSecret, secret);
    if (exchangePort) dx.Integer(kPort, port, 0, 65535);
  }
  void OnCommand(int id) override { events.push_back("command " + std::to_string(id)); }
  void OnTextChanged(int id) override { events.push_back("text " + std::to_string(id)); }
  void OnSelectionChanged(int id) override { events.push_back("select " + std::to_string(id)); }
  void OnDestroyed() override { ++destroyed; }
};

class DialogFrameworkTest : public test::DriverFixture {
 protected:
  DialogFrameworkTest() { SetUpHost(); }
  // The host calls the script with the live dialog while DoModal waits. DoModal returns only after
  // the script, so the script's captures by reference stay valid. The result is DoModal's return
  // value, the button that closed the dialog.
  intptr_t Run(const std::function<void(DialogView&)>& user) {
    host.SetModalScript([&](HostDialog* d, const HostDialogOps* ops) {
      DialogView view(d, ops);
      user(view);
    });
    return dialog.DoModal();
  }
  TestDialog dialog;
};

// " -7 " shows that spaces around the number are accepted. Clicking kFlag turns 1 into 0. The
// events after "init" are only those the user's actions caused.
TEST_F(DialogFrameworkTest, FieldsGoIntoTheControlsAndComeBackOnOk) {
  EXPECT_EQ(Run([](DialogView& v) {
              EXPECT_EQ(v.Control(kCount).text, "42");
              EXPECT_EQ(v.Control(kLevel).text, "5");
              EXPECT_EQ(v.Control(kFlag).check, 1);
              EXPECT_EQ(v.Control(kSecret).text, "hidden");
              EXPECT_FALSE(v.Control(kSecret).visible);
              EXPECT_EQ(v.Focus(), kCount);  // the first control the user can work with
              v.SetText(kCount, " -7 ");
              v.Click(kFlag);
              v.Ok();
            }),
            VARDEK_IDOK);
  EXPECT_EQ(dialog.count, -7);
  EXPECT_EQ(dialog.flag, 0);
  EXPECT_EQ(dialog.secret, "hidden");  // hidden: shown from its field, kept in it
  EXPECT_THAT(dialog.events, ElementsAre("init", "text 10", "command 12"));
}

// One rejected entry: the control, the text typed into it, and the exact warning text expected.
struct BadInput {
  int id;
  const char* text;
  const char* message;
};

// Lets gtest print each parameter by its id and text in test output.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.id << " \"" << c.text << '"'; }

class ValidationTest : public DialogFrameworkTest,
                       public ::testing::WithParamInterface<BadInput> {};

// The flag is clicked before the bad text goes in. After OK the dialog must stay open with result
// 0, show one warning owned by the dialog's window, and put the focus on the bad control. A flag
// still at 1 afterwards shows the exchange stopped before reaching it.
TEST_P(ValidationTest, FirstFailedCheckComplainsFocusesAndStops) {
  const BadInput& bad = GetParam();
  int focus = -1;
  EXPECT_EQ(Run([&](DialogView& v) {
              v.Click(kFlag);
              v.SetText(bad.id, bad.text);
              v.Ok();
              EXPECT_EQ(v.Result(), 0);  // stays open
              focus = v.Focus();
              v.Cancel();
            }),
            VARDEK_IDCANCEL);
  ASSERT_EQ(host.MessageBoxes().size(), 1U);
  EXPECT_EQ(host.MessageBoxes()[0].text, bad.message);
  EXPECT_EQ(host.MessageBoxes()[0].type, VARDEK_MB_OK | VARDEK_MB_ICONWARNING);
  // Modal to the dialog: the window the host showed it in.
  ASSERT_NE(host.ModalWindowHandle(0), nullptr);
  EXPECT_EQ(host.MessageBoxes()[0].owner, host.ModalWindowHandle(0));
  EXPECT_EQ(focus, bad.id);
  EXPECT_EQ(dialog.flag, 1);  // the transfer ended at the fault
}

// "2147483648" is one past the largest 32-bit int, so it fails as not being an integer at all. 0
// and 10 lie just outside kLevel's range of 1 to 9, so they get the range message instead.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ValidationTest,
    ::testing::Values(BadInput{kCount, "", "Please enter an integer."},
                      BadInput{kCount, "12x", "Please enter an integer."},
                      BadInput{kCount, "2147483648", "Please enter an integer."},
                      BadInput{kLevel, "abc", "Please enter an integer."},
                      BadInput{kLevel, "0", "Please enter an integer between 1 and 9."},
                      BadInput{kLevel, "10", "Please enter an integer between 1 and 9."}));

// port is 70000, above its range of 0 to 65535. OK still closes without a message box, the focus
// stays on kCount, and the field keeps 70000.
TEST_F(DialogFrameworkTest, AHiddenFieldOutsideItsRangeNeitherStopsOkNorTakesTheFocus) {
  dialog.exchangePort = true;
  dialog.port = 70000;  // as a file may hold it; the user cannot see the field to mend it
  std::vector<int> focus;
  EXPECT_EQ(Run([&](DialogView& v) {
              EXPECT_FALSE(v.Control(kPort).visible);
              EXPECT_EQ(v.Control(kPort).text, "70000");
              focus.push_back(v.Focus());
              v.Ok();
              focus.push_back(v.Focus());
            }),
            VARDEK_IDOK);
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_THAT(focus, ElementsAre(kCount, kCount));
  EXPECT_EQ(dialog.port, 70000);
}

// The focus alone cannot show that it was put back on the same control, so the host's focus count
// must rise on each failed OK. That gives three samples, each larger than the one before.
TEST_F(DialogFrameworkTest, EveryFailedCheckPutsTheFocusBackOnItsControl) {
  // The host moves the focus when the count changes, also to the control it was last put on.
  std::vector<std::uint32_t> counts;
  std::vector<int> focus;
  Run([&](DialogView& v) {
    counts.push_back(v.FocusCount());
    v.SetText(kCount, "x");
    for (int i = 0; i < 2; ++i) {
      v.Ok();
      counts.push_back(v.FocusCount());
      focus.push_back(v.Focus());
    }
    v.Cancel();
  });
  ASSERT_EQ(counts.size(), 3U);
  EXPECT_LT(counts[0], counts[1]);
  EXPECT_LT(counts[1], counts[2]);
  EXPECT_THAT(focus, ElementsAre(kCount, kCount));
}

// Both values sit just inside their limits: INT32_MIN for the count, which has no range, and 9,
// the top of level's range.
TEST_F(DialogFrameworkTest, EdgeValuesPassTheChecks) {
  Run([](DialogView& v) {
    v.SetText(kCount, "-2147483648");
    v.SetText(kLevel, "9");
    v.Ok();
  });
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_EQ(dialog.count, INT32_MIN);
  EXPECT_EQ(dialog.level, 9);
}

// Each call tries to change a control in a way the user cannot. Only the dropdown selection and
// the second digits entry get through, one event each. "12a" is refused with one beep.
TEST_F(DialogFrameworkTest, UserCannotReachHiddenReadOnlyOrUnknownControls) {
  Run([](DialogView& v) {
    v.SetText(kSecret, "typed");
    v.SetText(kShown, "typed");
    v.Click(77);
    v.Select(kChoice, 0);
    v.SetText(kDigits, "12a");
    v.SetText(kDigits, "123");
    v.SetText(kFlag, "typed");  // not an edit
    v.Select(kCount, 0);        // not a list
    v.Click(kCount);            // not a button
    EXPECT_EQ(v.Control(kFlag).text, "Flag");
    EXPECT_EQ(v.Control(kSecret).text, "hidden");
    EXPECT_EQ(v.Control(kShown).text, "fixed");
    EXPECT_EQ(v.Control(kDigits).text, "123");
    v.Ok();
  });
  EXPECT_EQ(host.beeps(), 1);  // the refused letter
  EXPECT_THAT(dialog.events, ElementsAre("init", "select 14", "text 15"));
}

#if !defined(_WIN32)  // on Windows the default is the system's own user interface
// With no host user interface, the modal run ends as cancelled right after init. No exchange back
// takes place, so count keeps 42.
TEST_F(DialogFrameworkTest, WithoutAHostModalDialogsAreCancelledAfterTheirInit) {
  SetHostUi(nullptr);
  EXPECT_EQ(dialog.DoModal(), VARDEK_IDCANCEL);
  EXPECT_THAT(dialog.events, ElementsAre("init"));
  EXPECT_EQ(dialog.count, 42);
}
#endif

// A second Create on a live window succeeds without making a new window. Two DestroyWindow calls
// give one OnDestroyed, and the controls are gone afterwards.
TEST_F(DialogFrameworkTest, ModelessWindowReportsItsEndOnce) {
  ASSERT_TRUE(dialog.Create(true));
  EXPECT_EQ(dialog.Create(true), true);  // already there
  EXPECT_EQ(host.Windows().size(), 1U);
  dialog.DestroyWindow();
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.destroyed, 1);
  EXPECT_TRUE(host.Windows()[0].destroyed);
  EXPECT_FALSE(dialog.HasControl(kCount));
}

struct ButtonCase {
  std::uint32_t type;
  int answer;
};

class DefaultButtonTest : public ::testing::TestWithParam<ButtonCase> {};

// The headless box writes "[caption] text" to stderr and answers with the default button, without
// waiting for anyone.
TEST_P(DefaultButtonTest, HeadlessBoxAnswersWithTheDefaultButton) {
  test::InstallHeadlessUi();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "text", "caption", GetParam().type),
            GetParam().answer);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[caption] text\n");
}

// The default button counts within the type's own buttons. DEFBUTTON2 gives Cancel on OK/Cancel,
// No on Yes/No, and Retry on Abort/Retry/Ignore. DEFBUTTON3 on Yes/No, which has no third button,
// gives the first one, Yes.
INSTANTIATE_TEST_SUITE_P(
    Types, DefaultButtonTest,
    ::testing::Values(ButtonCase{VARDEK_MB_OK | VARDEK_MB_ICONWARNING, VARDEK_IDOK},
                      ButtonCase{VARDEK_MB_OKCANCEL, VARDEK_IDOK},
                      ButtonCase{VARDEK_MB_OKCANCEL | VARDEK_MB_DEFBUTTON2, VARDEK_IDCANCEL},
                      ButtonCase{VARDEK_MB_YESNOCANCEL | VARDEK_MB_DEFBUTTON3, VARDEK_IDCANCEL},
                      ButtonCase{VARDEK_MB_YESNO | VARDEK_MB_DEFBUTTON2, VARDEK_IDNO},
                      ButtonCase{VARDEK_MB_YESNO | VARDEK_MB_DEFBUTTON3, VARDEK_IDYES},
                      ButtonCase{VARDEK_MB_ABORTRETRYIGNORE | VARDEK_MB_DEFBUTTON2, VARDEK_IDRETRY},
                      ButtonCase{VARDEK_MB_RETRYCANCEL, VARDEK_IDRETRY}));

}  // namespace
}  // namespace vardek
