/*
 * Renders a driver dialog as text for a terminal: a caption line, one line per visible control in
 * template order, and a closing hint of commands. Every query goes through the dialog's operations
 * table. Each optional operation left null falls back to the template's own text, visibility, no
 * items or an unchecked box.
 */
#include "hoststub/TextForm.h"

namespace vardek::hoststub {
namespace {

constexpr std::size_t kFormWidth = 79;

// Controls with a negative id take only the template text. Others ask the dialog, so edits show
// their live text up to 511 characters.
std::string ControlText(HostDialog* dialog, const HostDialogOps* ops, const HostDialogControl& c) {
  if (c.id < 0 || ops->getText == nullptr) return c.text != nullptr ? c.text : "";
  char text[512] = {};
  ops->getText(dialog, c.id, text, sizeof text);
  return text;
}

// Negative-id controls, and all controls when isVisible is missing, count as visible.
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
    // A line is broken only once it holds at least one choice, so a single overlong choice still
    // stays on the first line. Continuation lines are indented by the head's length, and the
    // selected choice is shown as [index text].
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

}  // namespace

// Empty when the dialog has no getItemText; at most 255 characters.
std::string ItemText(HostDialog* dialog, const HostDialogOps* ops, int id, int index) {
  char text[256] = {};
  if (ops->getItemText != nullptr) ops->getItemText(dialog, id, index, text, sizeof text);
  return text;
}

std::string RenderTextForm(HostDialog* dialog, const HostDialogOps* ops) {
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
      // The label comes from the template, and only the check state is read live.
      case VARDEK_CTL_CHECKBOX: {
        const bool checked = ops->getCheck != nullptr && ops->getCheck(dialog, c.id) != 0;
        text += "  " + id + (checked ? "[x] " : "[ ] ") + (c.text != nullptr ? c.text : "") + "\n";
        break;
      }
      case VARDEK_CTL_DROPDOWN:
      // Dropdowns and tabs share one wrapped line of numbered choices.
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

}  // namespace vardek::hoststub
