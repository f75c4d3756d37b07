#pragma once

#include "vardek/host_interface.h"

namespace vardek {

// The driver's menu table, ended by an entry of kind -1.
MenuEntry* MenuTable();
// Handed to the host by request 0x308: refreshes the open modeless dialogs.
void VARDEK_CALL UpdateDialogs();
// Closes the open modeless dialogs (end of session).
void CloseDialogs();

}  // namespace vardek
