#pragma once

#include <string>

#include "vardek/host_interface.h"

// A driver's dialog as a text form, the way a host without windows shows it to its user.
namespace vardek::hoststub {

// The text of a list entry or tab, empty when the driver gives none.
std::string ItemText(HostDialog* dialog, const HostDialogOps* ops, int id, int index);

// The form as the user sees it: caption, then every visible control with its id, lists wrapped
// to the width of a terminal. Operations the driver leaves out read as empty.
std::string RenderTextForm(HostDialog* dialog, const HostDialogOps* ops);

}  // namespace vardek::hoststub
