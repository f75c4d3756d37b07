#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vardek/host_interface.h"

// The driver's user interface in a terminal: message boxes asked as questions, dialogs shown as
// text forms the user fills in line by line. Everything that depends on the HostUi record and the
// dialog operations lives in this one file.
namespace vardek::debug {

using LineSource = std::function<std::optional<std::string>(const std::string& prompt)>;
using Print = std::function<void(std::string_view)>;

// Asks the question when interactive; otherwise prints it and takes the default button (OK).
int AskMessageBox(std::string_view text, std::string_view caption, std::uint32_t type,
                  bool interactive, const LineSource& input, const Print& print);

// A save-file dialog as a question: its title and the kinds of file it offers, from a filter
// of "description|pattern|" pairs.
std::string AskFileText(std::string_view title, std::string_view filter);

// Lets the user fill the dialog in until it ends: "ID VALUE" fills a field or picks a list item
// (by number or text), "ID" presses a button or toggles a box, "ok", "cancel", "close", "show".
// The end of the input cancels. gone tells when a modeless window was destroyed. Returns the
// dialog's result (1 OK, 2 Cancel).
intptr_t RunTextForm(HostDialog* dialog, const HostDialogOps* ops, const LineSource& input,
                     const Print& print, const std::function<bool()>& gone = {});

}  // namespace vardek::debug
