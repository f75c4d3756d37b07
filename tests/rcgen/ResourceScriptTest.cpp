#include "ResourceScript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/CFlashSetupDlg.h"
#include "ui/CMessageDlg.h"
#include "ui/COptionsDlg.h"
#include "ui/CSettingsDlg.h"

namespace vardek::rcgen {
namespace {

// One parameter case: a name that becomes the test name, the control to render and the exact line
// expected.
struct ControlCase {
  const char* name;
  HostDialogControl control;
  const char* line;
};

class ControlLineTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlLineTest, WritesTheControlAsTheResourceCompilerReadsIt) {
  // Bitmap id 5005 is passed to every case, but only the picture case shows it in its expected
  // line; the others write their text instead.
  EXPECT_EQ(ControlLine(GetParam().control, 5005), GetParam().line);
}

// The naming lambda turns each case name into the test name, so names must be unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ControlLineTest,
    ::testing::Values(
        ControlCase{
            "CheckBox",
            {1013, VARDEK_CTL_CHECKBOX, "Cache &Data", 129, 48, 61, 10, 0},
            R"(CONTROL "Cache &Data", 1013, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 129, 48, 61, 10)"},
        ControlCase{
            "HiddenCheckBox",
            {5020, VARDEK_CTL_CHECKBOX, "Use Flash", 19, 100, 52, 10, VARDEK_STYLE_HIDDEN},
            R"(CONTROL "Use Flash", 5020, "Button", BS_AUTOCHECKBOX | NOT WS_VISIBLE | WS_TABSTOP, 19, 100, 52, 10)"},
        ControlCase{"DefaultButton",
                    {1, VARDEK_CTL_DEFAULT_BUTTON, "OK", 57, 134, 50, 16, 0},
                    R"(CONTROL "OK", 1, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 57, 134, 50, 16)"},
        ControlCase{
            "MultiLineButton",
            {5010, VARDEK_CTL_BUTTON, "&Save ROM Cache As...", 7, 44, 125, 18,
             VARDEK_STYLE_MULTILINE},
            R"(CONTROL "&Save ROM Cache As...", 5010, "Button", BS_PUSHBUTTON | BS_MULTILINE | WS_TABSTOP, 7, 44, 125, 18)"},
        ControlCase{
            "CentredGroupBox",
            {-1, VARDEK_CTL_GROUPBOX, "Cache Options", 118, 36, 86, 59, VARDEK_STYLE_CENTER},
            R"(CONTROL "Cache Options", -1, "Button", BS_GROUPBOX | BS_CENTER, 118, 36, 86, 59)"},
        ControlCase{
            "DropDownList",
            {1009, VARDEK_CTL_DROPDOWN, "", 59, 59, 47, 85, VARDEK_STYLE_VSCROLL},
            R"(CONTROL "", 1009, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 59, 59, 47, 85)"},
        ControlCase{
            "DigitsOnlyEdit",
            {5015, VARDEK_CTL_EDIT, "", 59, 59, 47, 12, VARDEK_STYLE_DIGITS_ONLY},
            R"(CONTROL "", 5015, "Edit", ES_LEFT | ES_NUMBER | WS_BORDER | WS_TABSTOP, 59, 59, 47, 12)"},
        ControlCase{
            "SunkenReadOnlyEdit",
            {5018, VARDEK_CTL_EDIT, "", 3, 22, 129, 12,
             VARDEK_STYLE_MULTILINE | VARDEK_STYLE_READONLY | VARDEK_STYLE_VSCROLL |
                 VARDEK_STYLE_AUTO_VSCROLL | VARDEK_STYLE_AUTO_HSCROLL | VARDEK_STYLE_SUNKEN},
            R"(CONTROL "", 5018, "Edit", ES_LEFT | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, 3, 22, 129, 12, WS_EX_STATICEDGE)"},
        ControlCase{"RightAlignedLabel",
                    {5016, VARDEK_CTL_STATIC, "&Baudrate:", 21, 77, 35, 8, VARDEK_STYLE_RIGHT},
                    R"(CONTROL "&Baudrate:", 5016, "Static", SS_RIGHT, 21, 77, 35, 8)"},
        ControlCase{
            "TabControl",
            {5013, VARDEK_CTL_TAB, "Tab1", 9, 7, 211, 100,
             VARDEK_STYLE_FIXED_TABS | VARDEK_STYLE_HOT_TRACK | VARDEK_STYLE_TOOLTIPS},
            R"(CONTROL "Tab1", 5013, "SysTabControl32", WS_CLIPSIBLINGS | TCS_FIXEDWIDTH | TCS_HOTTRACK | TCS_TOOLTIPS | WS_TABSTOP, 9, 7, 211, 100)"},
        ControlCase{"PictureNamesItsBitmap",
                    {-1, VARDEK_CTL_PICTURE, "LOAD", 15, 26, 20, 22, 0},
                    R"(CONTROL 5005, -1, "Static", SS_BITMAP, 15, 26, 20, 22)"},
        ControlCase{
            "QuotesInText",
            {5033, VARDEK_CTL_CHECKBOX, "Port \"RST\" change to \"IO\"", 29, 68, 116, 10, 0},
            R"(CONTROL "Port ""RST"" change to ""IO""", 5033, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 29, 68, 116, 10)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Double quotes are doubled and backslashes escaped, while tab, CR and LF are written as C-style
// escapes inside the quotes.
TEST(RcStringTest, EscapesWhatTheResourceCompilerWouldReadOtherwise) {
  EXPECT_EQ(RcString(""), R"("")");
  EXPECT_EQ(RcString("say \"hi\""), R"("say ""hi""")");
  EXPECT_EQ(RcString(R"(C:\Tavmor)"), R"("C:\\Tavmor")");
  EXPECT_EQ(RcString("a\tb\r\nc"), R"("a\tb\r\nc")");
  // UTF-8 passes as it is: the script declares its code page.
  EXPECT_EQ(RcString("\xE8\xBF\x9E\xE6\x8E\xA5"), "\"\xE8\xBF\x9E\xE6\x8E\xA5\"");
}

TEST(DialogResourceTest, HeaderCarriesPlaceSizeStyleCaptionAndFont) {
  // Only the text before BEGIN is compared, so the control lines play no part here.
  const std::string text = DialogResourceText({&CMessageDlg::Template(), 0});
  EXPECT_EQ(text.substr(0, text.find("BEGIN")),
            "5007 DIALOGEX 180, 150, 137, 58\n"
            "STYLE DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | "
            "WS_MINIMIZEBOX | WS_MAXIMIZEBOX\n"
            "CAPTION \" Driver Message\"\n"
            "FONT 10, \"System\", 0, 0, 0x1\n");
}

TEST(DialogResourceTest, OnlyTheOptionsDialogIsVisibleFromItsCreation) {
  // find gives npos when the flag is absent, so NE npos means the rendered style contains
  // WS_VISIBLE.
  EXPECT_NE(DialogStyle(COptionsDlg::Template().style).find("WS_VISIBLE"), std::string::npos);
  for (const HostDialogTemplate* t :
       {&CSettingsDlg::Template(), &CFlashSetupDlg::Template(), &CMessageDlg::Template()})
    EXPECT_EQ(DialogStyle(t->style).find("WS_VISIBLE"), std::string::npos) << t->id;
  // The settings dialog, besides lacking WS_VISIBLE, must carry DS_MODALFRAME.
  EXPECT_NE(DialogStyle(CSettingsDlg::Template().style).find("DS_MODALFRAME"), std::string::npos);
}

// The CONTROL lines of one dialog in the script: id and place of each, in order.
std::vector<std::string> ControlsOf(const std::string& script, int dialogId) {
  std::istringstream lines(script);
  std::string line;
  const std::string header = std::to_string(dialogId) + " DIALOGEX ";
  // Skips lines until one starts with the header; rfind with position 0 is a prefix test. With no
  // such dialog the stream runs dry and the result is empty.
  while (std::getline(lines, line) && line.rfind(header, 0) != 0) {
  }
  std::vector<std::string> controls;
  // Collects indented CONTROL lines up to the first END line, dropping the four-space indent;
  // other lines such as BEGIN are skipped.
  while (std::getline(lines, line) && line != "END")
    if (line.rfind("    CONTROL ", 0) == 0) controls.push_back(line.substr(4));
  return controls;
}

TEST(ResourceScriptTest, EveryDialogHoldsItsTemplateControlsInTemplateOrder) {
  const std::vector<DialogResource> dialogs = {
      {&CSettingsDlg::Template(), 0},
      {&COptionsDlg::Template(), 0},
      {&CFlashSetupDlg::Template(), CFlashSetupDlg::kDownloadBitmap},
      {&CMessageDlg::Template(), 0},
  };
  // 5005 is the bitmap id and download.bmp the file its BITMAP line names.
  const std::string script = ResourceScript(dialogs, 5005, "download.bmp");
  for (const DialogResource& d : dialogs) {
    const HostDialogTemplate& t = *d.dialogTemplate;
    const std::vector<std::string> controls = ControlsOf(script, t.id);
    // ASSERT stops this test on a count mismatch before the loop indexes past the vector.
    ASSERT_EQ(controls.size(), static_cast<std::size_t>(t.controlCount)) << t.id;
    for (int i = 0; i < t.controlCount; ++i)
      EXPECT_EQ(controls[static_cast<std::size_t>(i)], ControlLine(t.controls[i], d.pictureBitmap))
          << t.id << " control " << i;
  }
  // Control index 3 of dialog 5002 must be the picture, naming bitmap 5005 in place of text.
  EXPECT_EQ(ControlsOf(script, 5002)[3],
            R"(CONTROL 5005, -1, "Static", SS_BITMAP, 15, 26, 20, 22)");
}

TEST(ResourceScriptTest, DeclaresUtf8BeforeAnyTextAndNamesTheBitmapFile) {
  const std::string script =
      ResourceScript({{&CFlashSetupDlg::Template(), 5005}}, 5005, R"(C:\build\download.bmp)");
  const auto pragma = script.find("#pragma code_page(65001)\n");
  ASSERT_NE(pragma, std::string::npos);
  EXPECT_LT(pragma, script.find("DIALOGEX"));
  EXPECT_LT(pragma, script.find("BITMAP"));
  // The path is quoted like any other string, so each backslash comes out doubled.
  EXPECT_NE(script.find("\n5005 BITMAP \"C:\\\\build\\\\download.bmp\"\n"), std::string::npos);
}

}  // namespace
}  // namespace vardek::rcgen
