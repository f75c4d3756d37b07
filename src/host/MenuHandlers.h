#pragma once

#include "vardek/host_interface.h"

namespace vardek {

// The driver's menu table, ended by an entry of kind -1: "Radidu8051 Settings" and
// "Radidu8051 Options" with the options dialog's slot.
MenuEntry* MenuTable();
// The menu function of "Radidu8051 Settings": runs the settings dialog and, when the user
// confirms a changed configuration, re-initialises the target link.
void VARDEK_CALL SettingsMenuHandler(MenuEntry* entry);
// The menu function of "Radidu8051 Options": opens or closes the options dialog.
void VARDEK_CALL OptionsMenuHandler(MenuEntry* entry);
// Handed to the host by request 0x308: refreshes the open modeless dialogs.
void VARDEK_CALL UpdateDialogs();
// Closes the open modeless dialogs (end of session).
void CloseDialogs();

}  // namespace vardek
