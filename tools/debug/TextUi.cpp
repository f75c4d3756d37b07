/*
 * Turns the host's message boxes, file dialogs and dialog templates into terminal prompts.
 * AskMessageBox prints the question and reads an answer only for OK/Cancel boxes. AskFileText
 * reduces a filter to its descriptions. RunTextForm prints the form and then reads lines, sending
 * each either to a whole-dialog command or to Apply. Apply finds the control by id in the template
 * and sets text, selects an item, toggles a box or clicks a button through the dialog operations.
 * The loop stops when the dialog reports a nonzero end result, when gone reports the window
 * destroyed, or at end of input.
 */
#include "debug/TextUi.h"

#include <cctype>
#include <string>

#include "debug/CommandParser.h"
#include "hoststub/TextForm.h"

namespace vardek::debug {
namespace {

// Linear search of the template's controls; null when no control has this id, which Apply reports
// as an error.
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
  // Without an itemCount operation the list counts as empty, so nothing can match. A number is an
  // index only below the count: with 3 items "2" picks index 2, while "5" falls through to the
  // text comparison.
  const int count = ops->itemCount != nullptr ? ops->itemCount(dialog, id) : 0;
  if (const auto number = ParseNumber(value); number && static_cast<int>(*number) < count)
    return static_cast<int>(*number);
  for (int i = 0; i < count; ++i)
    if (Lower(hoststub::ItemText(dialog, ops, id, i)) == Lower(value)) return i;
  return std::nullopt;
}

// One line of the user; an error text when it does not fit the form.
std::optional<std::string> Apply(HostDialog* dialog, const HostDialogOps* ops,
                                 const std::string& line) {
  // "ID VALUE"; blanks after the id only part it from the value, so "ID " is an empty value.
  const auto space = line.find(' ');
  // With no space, substr(0, npos) takes the whole line as the id, and the value stays empty.
  const std::string first = line.substr(0, space);
  // For trailing blanks only, find_first_not_of gives npos, so "ID " also yields an empty value.
  const auto valueStart = space == std::string::npos ? space : line.find_first_not_of(' ', space);
  const std::string value = valueStart == std::string::npos ? "" : line.substr(valueStart);
  const auto id = ParseNumber(first);
  // Words such as "ok" reach here only when RunTextForm did not match them, so the message lists
  // them.
  if (!id) return "start with a control number, or ok, cancel, close, show";
  const HostDialogControl* control = ControlById(*ops->templateOf(dialog), static_cast<int>(*id));
  if (control == nullptr) return "no control " + first + " in this form";
  switch (control->kind) {
    // The value is set exactly as typed; an empty value clears the field.
    case VARDEK_CTL_EDIT: ops->setText(dialog, control->id, value.c_str()); return std::nullopt;
    case VARDEK_CTL_DROPDOWN:
    case VARDEK_CTL_TAB: {
      const auto index = ChoiceIndex(dialog, ops, control->id, value);
      if (!index) return "no choice '" + value + "' in control " + first;
      ops->select(dialog, control->id, *index);
      return std::nullopt;
    }
    case VARDEK_CTL_CHECKBOX:
      // An empty value toggles the box. "0" or "1" clicks only when the current state differs, so
      // "1" on a checked box returns without a click. Without getCheck the state is unknown and
      // the box is clicked anyway.
      if (!value.empty()) {
        const auto wanted = ParseNumber(value);
        if (!wanted || *wanted > 1) return "a box takes 0 or 1";
        if (ops->getCheck != nullptr &&
            ops->getCheck(dialog, control->id) == static_cast<int>(*wanted))
          return std::nullopt;
      }
      ops->click(dialog, control->id);
      return std::nullopt;
    case VARDEK_CTL_BUTTON:
    case VARDEK_CTL_DEFAULT_BUTTON: ops->click(dialog, control->id); return std::nullopt;
    default: return "control " + first + " cannot be changed";
  }
}

}  // namespace

int AskMessageBox(std::string_view text, std::string_view caption, std::uint32_t type,
                  bool interactive, const LineSource& input, const Print& print) {
  // The low four bits of type choose the buttons; any choice other than OK/Cancel is treated as a
  // lone OK.
  const bool okCancel = (type & 0x0F) == VARDEK_MB_OKCANCEL;
  // An empty caption shows as "Vardek".
  print("[" + std::string(caption.empty() ? "Vardek" : caption) + "] " + std::string(text) + "\n");
  if (!okCancel) {
    if (interactive) input("Press Enter to continue. ");
    return VARDEK_IDOK;
  }
  // Without a terminal the default OK is taken and printed, so a log shows what was answered.
  if (!interactive) {
    print("(answered OK)\n");
    return VARDEK_IDOK;
  }
  // Only an answer starting with c or C cancels; Enter, end of input or anything else means OK.
  const auto answer = input("OK or Cancel? [O/c] ");
  return answer && !answer->empty() && std::tolower(static_cast<unsigned char>((*answer)[0])) == 'c'
             ? VARDEK_IDCANCEL
             : VARDEK_IDOK;
}

std::string AskFileText(std::string_view title, std::string_view filter) {
  std::string text = "[" + std::string(title) + "]";
  std::string_view kinds = filter;
  // The filter alternates description and pattern separated by '|', and even parts are
  // descriptions. E.g. "Logs|*.log|All|*.*|" gives "[title] Logs, All"; the trailing bar leaves
  // kinds empty and ends the loop.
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

intptr_t RunTextForm(HostDialog* dialog, const HostDialogOps* ops, const LineSource& input,
                     const Print& print, const std::function<bool()>& gone) {
  // A modeless dialog may be gone with its window: then its operations must not be called.
  auto isGone = [&] { return gone && gone(); };
  // gone is checked first, so endResult is never called on a destroyed dialog.
  auto ended = [&] { return isGone() || ops->endResult(dialog) != 0; };
  print(hoststub::RenderTextForm(dialog, ops));
  while (!ended()) {
    const auto line = input("form> ");
    // At end of input Cancel is pressed; if the dialog still has not ended, its close box is used.
    if (!line) {
      ops->click(dialog, VARDEK_IDCANCEL);
      if (!ended()) ops->closeBox(dialog);
      break;
    }
    // Commands are matched ignoring case, while Apply gets the original line, so typed values keep
    // their case.
    const std::string command = Lower(*line);
    // The wait for input may outlast the window, so gone is checked again before any operation.
    if (isGone()) break;
    if (command == "ok")
      ops->click(dialog, VARDEK_IDOK);
    else if (command == "cancel")
      ops->click(dialog, VARDEK_IDCANCEL);
    else if (command == "close")
      ops->closeBox(dialog);
    else if (command == "show" || command.empty())
      print(hoststub::RenderTextForm(dialog, ops));
    else if (const auto error = Apply(dialog, ops, *line))
      print("form: " + *error + "\n");
  }
  // A destroyed dialog has no result to read, so 0 is returned.
  if (isGone()) return 0;
  const intptr_t result = ops->endResult(dialog);
  // After end of input neither Cancel nor the close box may have ended the dialog, leaving 0; that
  // counts as Cancel.
  return result != 0 ? result : static_cast<intptr_t>(VARDEK_IDCANCEL);
}

}  // namespace vardek::debug
