// Message boxes and dialogs in the terminal, against a dialog that behaves like the driver's.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debug/TextUi.h"
#include "hoststub/TextForm.h"

// Fake dialog state that the callbacks below read and change. Texts and check states are kept per
// control id, and `result` stays 0 until a click on control 1 or 2, or CloseBox, sets it.
struct HostDialog {
  std::map<int, std::string> texts;
  std::map<int, int> checks;
  // ItemCount reports these only for control 12, so no other control has choices.
  std::vector<std::string> items{"9600", "57600", "115200"};  // of list 12
  int selection = 0;
  // When set, IsVisible reports control 13 as hidden, so a form built from this dialog must leave
  // that control out.
  bool portHidden = false;
  intptr_t result = 0;
  int okClicks = 0;
  // Click counts OK clicks in okClicks and ignores only the first one, so OK has to be chosen
  // twice before `result` becomes 1.
  bool refuseOk = false;  // validation fails once
};

namespace vardek::debug {
namespace {

// Seven controls in dialog order: an unlabelled static with id -1, two edits, a checkbox, a
// dropdown and the two buttons, whose ids 1 and 2 are the values Click stores in `result`.
const HostDialogControl kControls[] = {
    {-1, VARDEK_CTL_STATIC, "Port:", 0, 0, 0, 0, 0},
    {10, VARDEK_CTL_EDIT, "", 0, 0, 0, 0, 0},
    {11, VARDEK_CTL_CHECKBOX, "Cache &Data", 0, 0, 0, 0, 0},
    {12, VARDEK_CTL_DROPDOWN, "", 0, 0, 0, 0, 0},
    {13, VARDEK_CTL_EDIT, "", 0, 0, 0, 0, 0},
    {1, VARDEK_CTL_DEFAULT_BUTTON, "OK", 0, 0, 0, 0, 0},
    {2, VARDEK_CTL_BUTTON, "Cancel", 0, 0, 0, 0, 0},
};
// The 7 just before kControls equals the seven entries of that array.
const HostDialogTemplate kTemplate{5000, "Target Setup", 0, 0, 100, 100, "MS Sans Serif", 8, 0,
                                   7,    kControls};

const HostDialogTemplate* VARDEK_CALL TemplateOf(HostDialog*) { return &kTemplate; }
int32_t VARDEK_CALL IsVisible(HostDialog* d, int32_t id) { return !(id == 13 && d->portHidden); }
// The map's operator[] adds an empty text for an unknown id, so an edit that was never set reads
// as empty. At most size - 1 characters are copied, and the length of the buffer is returned.
int32_t VARDEK_CALL GetText(HostDialog* d, int32_t id, char* buffer, int32_t size) {
  std::strncpy(buffer, d->texts[id].c_str(), static_cast<std::size_t>(size) - 1);
  return static_cast<int32_t>(std::strlen(buffer));
}
// An id that was never checked reads 0 here, because operator[] inserts it.
int32_t VARDEK_CALL GetCheck(HostDialog* d, int32_t id) { return d->checks[id]; }
int32_t VARDEK_CALL ItemCount(HostDialog* d, int32_t id) {
  return id == 12 ? static_cast<int32_t>(d->items.size()) : 0;
}
// at() throws for an index outside `items`, which makes a bad index a test error rather than a
// quiet read.
int32_t VARDEK_CALL GetItemText(HostDialog* d, int32_t, int32_t index, char* buffer, int32_t size) {
  std::strncpy(buffer, d->items.at(static_cast<std::size_t>(index)).c_str(),
               static_cast<std::size_t>(size) - 1);
  return 1;
}
int32_t VARDEK_CALL GetSelection(HostDialog* d, int32_t) { return d->selection; }
void VARDEK_CALL SetText(HostDialog* d, int32_t id, const char* text) { d->texts[id] = text; }
// A click on 11 toggles the box, so a form that sets a box which is already ticked must not click
// it again. When refuseOk is set, the first OK click is counted and swallowed before any result is
// set.
void VARDEK_CALL Click(HostDialog* d, int32_t id) {
  if (id == 11) d->checks[11] ^= 1;
  if (id == 1 && d->refuseOk && d->okClicks++ == 0) return;
  if (id == 1 || id == 2) d->result = id;
}
void VARDEK_CALL Select(HostDialog* d, int32_t, int32_t index) { d->selection = index; }
// Closing the box gives the same result as Cancel.
void VARDEK_CALL CloseBox(HostDialog* d) { d->result = 2; }
intptr_t VARDEK_CALL EndResult(HostDialog* d) { return d->result; }

// Entries are positional and follow the field order of HostDialogOps, starting with its size. The
// nullptr entries are callbacks this fake does not provide.
const HostDialogOps kOps{sizeof(HostDialogOps),
                         &TemplateOf,
                         &IsVisible,
                         &GetText,
                         &GetCheck,
                         &ItemCount,
                         &GetItemText,
                         &GetSelection,
                         nullptr,
                         &SetText,
                         &Click,
                         &Select,
                         &CloseBox,
                         nullptr,
                         nullptr,
                         nullptr,
                         &EndResult,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};

class TextUiTest : public testing::Test {
 protected:
  // Copies the lines into `script`, which the returned source consumes in order, ignoring its
  // prompt. Once the lines run out it returns nullopt, which the form treats as the end of input.
  // The lambda captures `this`, so the fixture must outlive it.
  LineSource Script(std::vector<std::string> lines) {
    script.assign(lines.begin(), lines.end());
    return [this](const std::string&) -> std::optional<std::string> {
      if (script.empty()) return std::nullopt;
      std::string line = script.front();
      script.pop_front();
      return line;
    };
  }
  // Everything the form or message box prints is gathered in `shown` for the checks to search.
  Print Printer() {
    return [this](std::string_view text) { shown += text; };
  }
  std::deque<std::string> script;
  std::string shown;
  HostDialog dialog;
};

// The selection 2 is shown bracketed after its index, and with portHidden set, control 13 must not
// appear at all.
TEST_F(TextUiTest, TheFormShowsEveryVisibleControlWithItsStateAndId) {
  dialog.texts[10] = "COM3";
  dialog.checks[11] = 1;
  dialog.selection = 2;
  dialog.portHidden = true;
  const std::string form = hoststub::RenderTextForm(&dialog, &kOps);
  EXPECT_NE(form.find("== Target Setup =="), std::string::npos);
  EXPECT_NE(form.find("Port:\n  [10] = COM3"), std::string::npos) << form;
  EXPECT_NE(form.find("[11] [x] Cache &Data"), std::string::npos);
  EXPECT_NE(form.find("[12] choose: 0 9600 1 57600 [2 115200]"), std::string::npos) << form;
  EXPECT_EQ(form.find("[13]"), std::string::npos);
  EXPECT_NE(form.find("[1] <OK>"), std::string::npos);
}

// Traced: "10 COM 7" keeps the inner blank, "11" toggles the box from 0 to 1 and "12 57600" picks
// index 1. "12 nine" and "99 x" only print errors and change nothing, and "ok" then returns OK.
TEST_F(TextUiTest, TheUserFillsChoosesTogglesAndConfirms) {
  const intptr_t result = RunTextForm(
      &dialog, &kOps, Script({"10 COM 7", "11", "12 57600", "12 nine", "99 x", "ok"}), Printer());
  EXPECT_EQ(result, VARDEK_IDOK);
  EXPECT_EQ(dialog.texts[10], "COM 7");
  EXPECT_EQ(dialog.checks[11], 1);
  EXPECT_EQ(dialog.selection, 1);
  EXPECT_NE(shown.find("form: no choice 'nine' in control 12"), std::string::npos);
  EXPECT_NE(shown.find("form: no control 99"), std::string::npos);
}

// The refused "ok" consumes the only script line, so the next read returns nullopt and the form
// ends with Cancel.
TEST_F(TextUiTest, ARefusedOkKeepsTheFormOpenAndTheEndOfInputCancels) {
  dialog.refuseOk = true;
  EXPECT_EQ(RunTextForm(&dialog, &kOps, Script({"ok"}), Printer()), VARDEK_IDCANCEL);
  HostDialog second;
  EXPECT_EQ(RunTextForm(&second, &kOps, Script({"11 1", "11 1", "cancel"}), Printer()),
            VARDEK_IDCANCEL);
  EXPECT_EQ(second.checks[11], 1);  // "11 1" sets the box once, not twice
}

// What an edit holds after one line of the user.
struct EditLine {
  const char* line;
  const char* text;
};

// Lets gtest print each case as its quoted input line.
void PrintTo(const EditLine& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class EditLineTest : public TextUiTest, public testing::WithParamInterface<EditLine> {};

// "10" alone or followed only by blanks empties the edit. In "10   9600" the whole run of blanks
// is a separator, while the trailing blank of "COM 7 " stays in the value. No line may print a
// "form: " error.
TEST_P(EditLineTest, BlanksAfterTheIdOnlyPartItFromTheValue) {
  dialog.texts[10] = "before";
  EXPECT_EQ(RunTextForm(&dialog, &kOps, Script({GetParam().line, "ok"}), Printer()), VARDEK_IDOK);
  EXPECT_EQ(dialog.texts[10], GetParam().text);
  EXPECT_EQ(shown.find("form: "), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Lines, EditLineTest,
                         testing::Values(EditLine{"10", ""}, EditLine{"10 ", ""},
                                         EditLine{"10    ", ""}, EditLine{"10   9600", "9600"},
                                         EditLine{"10 COM 7 ", "COM 7 "}));

// The head "  [12] choose:" is 14 characters long, so continuation lines must start at column 15.
// Taking substr(14) of every line and joining the pieces rebuilds the single-line list, which is
// then compared against the expected text. The end + 14 span includes the final "[127 Com 128]\n".
TEST_F(TextUiTest, ManyChoicesWrapAtTheWidthOfATerminal) {
  dialog.items.clear();
  for (int port = 1; port <= 128; ++port) dialog.items.push_back("Com " + std::to_string(port));
  dialog.selection = 127;
  const std::string form = hoststub::RenderTextForm(&dialog, &kOps);
  const std::string head = "  [12] choose:";
  const auto begin = form.find(head);
  const auto end = form.find("[127 Com 128]\n", begin);
  ASSERT_NE(end, std::string::npos) << form;
  std::istringstream lines(form.substr(begin, end + 14 - begin));
  std::string joined;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 79U) << line;
    // Every line after the first lines its choices up under the first one.
    if (count > 0) {
      EXPECT_EQ(line.find_first_not_of(' '), head.size() + 1) << line;
    }
    joined += line.substr(head.size());
  }
  EXPECT_GE(count, 12);  // 128 choices of about 9 characters
  std::string expected;
  for (int i = 0; i < 127; ++i)
    expected += " " + std::to_string(i) + " Com " + std::to_string(i + 1);
  EXPECT_EQ(joined, expected + " [127 Com 128]");
}

// In batch (false), the box answers OK without reading a line and prints "(answered OK)". On a
// terminal, "c" cancels and an empty line takes OK. An OK-only box with no input still returns OK.
TEST_F(TextUiTest, MessageBoxesTakeOkInBatchAndAskOnATerminal) {
  EXPECT_EQ(AskMessageBox("Configuration has been changed, take new values ?",
                          "Target Monitor Notification", VARDEK_MB_OKCANCEL | VARDEK_MB_ICONWARNING,
                          false, Script({}), Printer()),
            VARDEK_IDOK);
  EXPECT_NE(shown.find("[Target Monitor Notification] Configuration has been changed"),
            std::string::npos);
  EXPECT_NE(shown.find("(answered OK)"), std::string::npos);
  EXPECT_EQ(AskMessageBox("Take?", "T", VARDEK_MB_OKCANCEL, true, Script({"c"}), Printer()),
            VARDEK_IDCANCEL);
  EXPECT_EQ(AskMessageBox("Take?", "T", VARDEK_MB_OKCANCEL, true, Script({""}), Printer()),
            VARDEK_IDOK);
  EXPECT_EQ(AskMessageBox("Lost", "", VARDEK_MB_OK, true, Script({}), Printer()), VARDEK_IDOK);
}

}  // namespace
}  // namespace vardek::debug
