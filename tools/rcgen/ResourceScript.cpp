#include "ResourceScript.h"

#include <cstdio>

namespace vardek::rcgen {
namespace {

struct StyleName {
  std::uint32_t flag;
  const char* name;
};

constexpr StyleName kDialogStyles[] = {
    {VARDEK_DLG_MODALFRAME, "DS_MODALFRAME"},   {VARDEK_DLG_POPUP, "WS_POPUP"},
    {VARDEK_DLG_VISIBLE, "WS_VISIBLE"},         {VARDEK_DLG_CAPTION, "WS_CAPTION"},
    {VARDEK_DLG_SYSMENU, "WS_SYSMENU"},         {VARDEK_DLG_SIZING, "WS_THICKFRAME"},
    {VARDEK_DLG_MINIMIZEBOX, "WS_MINIMIZEBOX"}, {VARDEK_DLG_MAXIMIZEBOX, "WS_MAXIMIZEBOX"},
};

constexpr StyleName kEditStyles[] = {
    {VARDEK_STYLE_MULTILINE, "ES_MULTILINE"},
    {VARDEK_STYLE_READONLY, "ES_READONLY"},
    {VARDEK_STYLE_DIGITS_ONLY, "ES_NUMBER"},
    {VARDEK_STYLE_AUTO_HSCROLL, "ES_AUTOHSCROLL"},
    {VARDEK_STYLE_AUTO_VSCROLL, "ES_AUTOVSCROLL"},
    {VARDEK_STYLE_RIGHT, "ES_RIGHT"},
    {VARDEK_STYLE_CENTER, "ES_CENTER"},
};

constexpr StyleName kTabStyles[] = {
    {VARDEK_STYLE_FIXED_TABS, "TCS_FIXEDWIDTH"},
    {VARDEK_STYLE_HOT_TRACK, "TCS_HOTTRACK"},
    {VARDEK_STYLE_TOOLTIPS, "TCS_TOOLTIPS"},
};

struct ControlClass {
  const char* windowClass;
  const char* baseStyle;
  bool tabStop;
};

ControlClass ClassOf(std::int32_t kind) {
  switch (kind) {
    case VARDEK_CTL_BUTTON: return {"Button", "BS_PUSHBUTTON", true};
    case VARDEK_CTL_DEFAULT_BUTTON: return {"Button", "BS_DEFPUSHBUTTON", true};
    case VARDEK_CTL_CHECKBOX: return {"Button", "BS_AUTOCHECKBOX", true};
    case VARDEK_CTL_GROUPBOX: return {"Button", "BS_GROUPBOX", false};
    case VARDEK_CTL_EDIT: return {"Edit", "ES_LEFT", true};
    case VARDEK_CTL_DROPDOWN: return {"ComboBox", "CBS_DROPDOWNLIST", true};
    // Clipped by its siblings: it lies under the controls drawn on its pages.
    case VARDEK_CTL_TAB: return {"SysTabControl32", "WS_CLIPSIBLINGS", true};
    case VARDEK_CTL_PICTURE: return {"Static", "SS_BITMAP", false};
    default: return {"Static", "SS_LEFT", false};
  }
}

void AddFlags(std::vector<std::string>& parts, std::uint32_t style, const StyleName* names,
              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if ((style & names[i].flag) != 0) parts.emplace_back(names[i].name);
}

template <std::size_t N>
void AddFlags(std::vector<std::string>& parts, std::uint32_t style, const StyleName (&names)[N]) {
  AddFlags(parts, style, names, N);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " | ") + part;
  return text.empty() ? "0" : text;
}

// The flags of the control's kind beyond its class's base style.
void AddKindFlags(std::vector<std::string>& parts, const HostDialogControl& c) {
  const std::uint32_t s = c.style;
  switch (c.kind) {
    case VARDEK_CTL_EDIT: AddFlags(parts, s, kEditStyles); break;
    case VARDEK_CTL_TAB: AddFlags(parts, s, kTabStyles); break;
    case VARDEK_CTL_STATIC:
      if ((s & VARDEK_STYLE_RIGHT) != 0) parts.front() = "SS_RIGHT";
      if ((s & VARDEK_STYLE_CENTER) != 0) parts.front() = "SS_CENTER";
      break;
    case VARDEK_CTL_BUTTON:
    case VARDEK_CTL_DEFAULT_BUTTON:
    case VARDEK_CTL_CHECKBOX:
    case VARDEK_CTL_GROUPBOX:
      if ((s & VARDEK_STYLE_MULTILINE) != 0) parts.emplace_back("BS_MULTILINE");
      if ((s & VARDEK_STYLE_CENTER) != 0) parts.emplace_back("BS_CENTER");
      if ((s & VARDEK_STYLE_RIGHT) != 0) parts.emplace_back("BS_RIGHT");
      break;
    default: break;
  }
}

std::string Number(int value) { return std::to_string(value); }

}  // namespace

std::string RcString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\"\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c; break;
    }
  }
  return out + "\"";
}

std::string DialogStyle(std::uint32_t style) {
  // The font the template names takes effect only with DS_SETFONT.
  std::vector<std::string> parts{"DS_SETFONT"};
  AddFlags(parts, style, kDialogStyles);
  return Join(parts);
}

std::string ControlStyle(const HostDialogControl& c) {
  const ControlClass cls = ClassOf(c.kind);
  std::vector<std::string> parts{cls.baseStyle};
  AddKindFlags(parts, c);
  // A control without a border of its own gets the ordinary edit frame.
  if (c.kind == VARDEK_CTL_EDIT && (c.style & VARDEK_STYLE_SUNKEN) == 0)
    parts.emplace_back("WS_BORDER");
  if ((c.style & VARDEK_STYLE_VSCROLL) != 0) parts.emplace_back("WS_VSCROLL");
  // rc makes every control a visible child; a hidden one has to say so.
  if ((c.style & VARDEK_STYLE_HIDDEN) != 0) parts.emplace_back("NOT WS_VISIBLE");
  if (cls.tabStop) parts.emplace_back("WS_TABSTOP");
  return Join(parts);
}

std::string ControlExtendedStyle(const HostDialogControl& c) {
  return (c.style & VARDEK_STYLE_SUNKEN) != 0 ? "WS_EX_STATICEDGE" : "";
}

std::string ControlLine(const HostDialogControl& c, int pictureBitmap) {
  // A picture's text names its bitmap resource.
  const std::string text = c.kind == VARDEK_CTL_PICTURE ? Number(pictureBitmap)
                                                        : RcString(c.text != nullptr ? c.text : "");
  std::string line = "CONTROL " + text + ", " + Number(c.id) + ", " +
                     RcString(ClassOf(c.kind).windowClass) + ", " + ControlStyle(c) + ", " +
                     Number(c.x) + ", " + Number(c.y) + ", " + Number(c.cx) + ", " + Number(c.cy);
  const std::string extended = ControlExtendedStyle(c);
  if (!extended.empty()) line += ", " + extended;
  return line;
}

std::string DialogResourceText(const DialogResource& dialog) {
  const HostDialogTemplate& t = *dialog.dialogTemplate;
  std::string text = Number(t.id) + " DIALOGEX " + Number(t.x) + ", " + Number(t.y) + ", " +
                     Number(t.cx) + ", " + Number(t.cy) + "\n";
  text += "STYLE " + DialogStyle(t.style) + "\n";
  text += "CAPTION " + RcString(t.caption != nullptr ? t.caption : "") + "\n";
  // Weight 0, not italic, the default character set.
  text += "FONT " + Number(t.pointSize) + ", " + RcString(t.font != nullptr ? t.font : "") +
          ", 0, 0, 0x1\n";
  text += "BEGIN\n";
  for (std::int32_t i = 0; i < t.controlCount; ++i)
    text += "    " + ControlLine(t.controls[i], dialog.pictureBitmap) + "\n";
  text += "END\n";
  return text;
}

std::string ResourceScript(const std::vector<DialogResource>& dialogs, int bitmapId,
                           std::string_view bitmapPath) {
  std::string text =
      "// The driver's dialogs and their bitmap, written by vardek-rcgen from the dialog\n"
      "// templates the driver runs. Do not edit: change the templates.\n"
      "#pragma code_page(65001)\n"
      "#include <windows.h>\n"
      "#include <commctrl.h>\n\n";
  text += Number(bitmapId) + " BITMAP " + RcString(bitmapPath) + "\n";
  for (const DialogResource& dialog : dialogs) text += "\n" + DialogResourceText(dialog);
  return text;
}

}  // namespace vardek::rcgen
