#include "debug/TextUi.h"

#include <cctype>
#include <string>

#include "debug/CommandParser.h"

namespace vardek::debug {
namespace {

constexpr std::size_t kFormWidth = 79;

std::string ControlText(HostDialog* dialog, const HostDialogOps* ops, const HostDialogControl& c) {
  if (c.id < 0 || ops->getText == nullptr) return c.text != nullptr ? c.text : "";
  char text[512] = {};
  ops->getText(dialog, c.id, text, sizeof text);
  return text;
}

std::string ItemText(HostDialog* dialog, const HostDialogOps* ops, int id, int index) {
  char text[256] = {};
  if (ops->getItemText != nullptr) ops->getItemText(dialog, id, index, text, sizeof text);
  return text;
}

bool Visible(HostDialog* dialog, const HostDialogOps* ops, const HostDialogControl& c) {
  return c.id < 0 || ops->isVisible == nullptr || ops->isVisible(dialog, c.id) != 0;
}

// The choices after head, wrapped to the width of a terminal; the lines after the first
// start under the first choice.
std::string Choices(HostDialog* dialog, const HostDialogOps* ops, int id, const std::string& head) {
  const int count = ops->itemCount != nullptr ? ops->itemCount(dialog, id) : 0;
  const int selected = ops->getSelection != nullptr ? ops->getSelection(dialog, id) : -1;
  std::string text = head;
  std::size_t lineStart = 0;
  for (int i = 0; i < count; ++i) {
    const std::string choice = std::to_string(i) + " " + ItemText(dialog, ops, id, i);
    const std::string shown = " " + (i == selected ? "[" + choice + "]" : choice);
    if (text.size() - lineStart > head.size() &&
        text.size() - lineStart + shown.size() > kFormWidth) {
      text += "\n";
      lineStart = text.size();
      text += std::string(head.size(), ' ');
    }
    text += shown;
  }
  return text + "\n";
}

const HostDialogControl* ControlById(const HostDialogTemplate& layout, int id) {
  for (int i = 0; i < layout.controlCount; ++i)
    if (layout.controls[i].id == id) return &layout.controls[i];
  return nullptr;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The list position the user meant: a number, or an item's text (case ignored).
std::optional<int> ChoiceIndex(HostDialog* dialog, const HostDialogOps* ops, int id,
                               const std::string& value) {
  const int count = ops->itemCount != nullptr ? ops->itemCount(dialog, id) : 0;
  if (const auto number = ParseNumber(value); number && static_cast<int>(*number) < count)
    return static_cast<int>(*number);
  for (int i = 0; i < count; ++i)
    if (Lower(ItemText(dialog, ops, id, i)) == Lower(value)) return i;
  return std::nullopt;
}

// One line of the user; an error text when it does not fit the form.
std::optional<std::string> Apply(HostDialog* dialog, const HostDialogOps* ops,
                                 const std::string& line) {
  // "ID VALUE"; blanks after the id only part it from the value, so "ID " is an empty value.
  const auto space = line.find(' ');
  const std::string first = line.substr(0, space);
  const auto valueStart = space == std::string::npos ? space : line.find_first_not_of(' ', space);
  const std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
  const auto id = ParseNumber(first);
  if (!id) return "start with a control number, or ok, cancel, close, show";
  const HostDialogControl* control = ControlById(*ops->templateOf(dialog), static_cast<int>(*id));
  if (control == nullptr) return "no control " + first + " in this form";
  switch (control->kind) {
    case VARDEK_CTL_EDIT:
      ops->setText(dialog, control->id, value.c_str());
      return std::nullopt;
    case VARDEK_CTL_DROPDOWN:
    case VARDEK_CTL_TAB: {
      const auto index = ChoiceIndex(dialog, ops, control->id, value);
      if (!index) return "no choice '" + value + "' in control " + first;
      ops->select(dialog, control->id, *index);
      return std::nullopt;
    }
    case VARDEK_CTL_CHECKBOX:
      if (!value.empty()) {
        const auto wanted = ParseNumber(value);
        if (!wanted || *wanted > 1) return "a box takes 0 or 1";
        if (ops->getCheck != nullptr && ops->getCheck(dialog, control->id) == static_cast<int>(*wanted))
          return std::nullopt;
      }
      ops->click(dialog, control->id);
      return std::nullopt;
    case VARDEK_CTL_BUTTON:
    case VARDEK_CTL_DEFAULT_BUTTON:
      ops->click(dialog, control->id);
      return std::nullopt;
    default:
      return "control " + first + " cannot be changed";
  }
}

}  // namespace

int AskMessageBox(std::string_view text, std::string_view caption, std::uint32_t type,
                  bool interactive, const LineSource& input, const Print& print) {
  const bool okCancel = (type & 0x0F) == VARDEK_MB_OKCANCEL;
  print("[" + std::string(caption.empty() ? "Vardek" : caption) + "] " + std::string(text) + "\n");
  if (!okCancel) {
    if (interactive) input("Press Enter to continue. ");
    return VARDEK_IDOK;
  }
  if (!interactive) {
    print("(answered OK)\n");
    return VARDEK_IDOK;
  }
  const auto answer = input("OK or Cancel? [O/c] ");
  return answer && !answer->empty() && std::tolower(static_cast<unsigned char>((*answer)[0])) == 'c'
             ? VARDEK_IDCANCEL
             : VARDEK_IDOK;
}

std::string AskFileText(std::string_view title, std::string_view filter) {
  std::string text = "[" + std::string(title) + "]";
  std::string_view kinds = filter;
  for (int n = 0; !kinds.empty(); ++n) {
    const auto bar = kinds.find('|');
    const std::string_view part = kinds.substr(0, bar);
    // Descriptions only: each names its pattern already.
    if (n % 2 == 0 && !part.empty()) text += (n == 0 ? " " : ", ") + std::string(part);
    if (bar == std::string_view::npos) break;
    kinds.remove_prefix(bar + 1);
  }
  return text + "\n";
}

std::string RenderForm(HostDialog* dialog, const HostDialogOps* ops) {
  const HostDialogTemplate& layout = *ops->templateOf(dialog);
  std::string text = "== " + std::string(layout.caption != nullptr ? layout.caption : "") + " ==\n";
  for (int i = 0; i < layout.controlCount; ++i) {
    const HostDialogControl& c = layout.controls[i];
    if (!Visible(dialog, ops, c)) continue;
    const std::string id = "[" + std::to_string(c.id) + "] ";
    const std::string label = ControlText(dialog, ops, c);
    switch (c.kind) {
      case VARDEK_CTL_STATIC:
        if (!label.empty()) text += "  " + label + "\n";
        break;
      case VARDEK_CTL_GROUPBOX: text += "  -- " + label + " --\n"; break;
      case VARDEK_CTL_EDIT: text += "  " + id + "= " + label + "\n"; break;
      case VARDEK_CTL_CHECKBOX: {
        const bool checked = ops->getCheck != nullptr && ops->getCheck(dialog, c.id) != 0;
        text += "  " + id + (checked ? "[x] " : "[ ] ") + (c.text != nullptr ? c.text : "") + "\n";
        break;
      }
      case VARDEK_CTL_DROPDOWN:
      case VARDEK_CTL_TAB: text += Choices(dialog, ops, c.id, "  " + id + "choose:"); break;
      case VARDEK_CTL_BUTTON:
      case VARDEK_CTL_DEFAULT_BUTTON:
        text += "  " + id + "<" + (c.text != nullptr ? c.text : "") + ">\n";
        break;
      default: break;
    }
  }
  text += "  (ID VALUE fills or chooses, ID presses or toggles; ok, cancel, close, show)\n";
  return text;
}

intptr_t RunTextForm(HostDialog* dialog, const HostDialogOps* ops, const LineSource& input,
                     const Print& print, const std::function<bool()>& gone) {
  // A modeless dialog may be gone with its window: then its operations must not be called.
  auto isGone = [&] { return gone && gone(); };
  auto ended = [&] { return isGone() || ops->endResult(dialog) != 0; };
  print(RenderForm(dialog, ops));
  while (!ended()) {
    const auto line = input("form> ");
    if (!line) {
      ops->click(dialog, VARDEK_IDCANCEL);
      if (!ended()) ops->closeBox(dialog);
      break;
    }
    const std::string command = Lower(*line);
    if (isGone()) break;
    if (command == "ok") ops->click(dialog, VARDEK_IDOK);
    else if (command == "cancel") ops->click(dialog, VARDEK_IDCANCEL);
    else if (command == "close") ops->closeBox(dialog);
    else if (command == "show" || command.empty()) print(RenderForm(dialog, ops));
    else if (const auto error = Apply(dialog, ops, *line)) print("form: " + *error + "\n");
  }
  if (isGone()) return 0;
  const intptr_t result = ops->endResult(dialog);
  return result != 0 ? result : static_cast<intptr_t>(VARDEK_IDCANCEL);
}

}  // namespace vardek::debug
