#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vardek/host_interface.h"

namespace vardek::platform {

// The host's user interface: message boxes, beeps, message dispatch, file dialogs and the
// windows of the driver's dialogs. Without a host record a headless default serves: message
// boxes go to standard error and answer with their default button, modal dialogs are
// answered with Cancel and modeless windows cannot be created.
//
// How a host plays the driver's dialogs (details in vardek/host_interface.h, HostDialogOps):
// the driver keeps every control's state and hands the host a HostDialog with its operations.
// The host draws the dialog from templateOf and the read operations (text, tick, entries and
// selection, visibility, colour, focus, placement), in any form, a text form included, and
// reads everything again after each action. It reports the user's actions with setText,
// click, select, closeBox, activate, moved and resized. A modal run lasts until endResult is
// non-zero; a modeless window lives until the driver destroys it. The driver's own changes
// to its controls never come back as actions.

// Installs the host's record (copied up to its size); null restores the headless default.
void InstallHostUi(const HostUi* ui);

// The answer of a message box type's default button.
std::int32_t DefaultButton(std::uint32_t type);

// Returns the VARDEK_ID* of the chosen button. A null caption is the platform's default title.
int ShowMessageBox(void* owner, std::string_view text, const char* caption, std::uint32_t type);
void Beep(std::uint32_t type);
// Dispatches one waiting window message of the calling thread; true when there was one.
bool DispatchOneMessage();
// Asks the user for a file to save; the path is filled when the user confirmed.
bool AskSaveFile(void* owner, const char* title, const char* filter, std::string& path);

intptr_t RunModalDialog(HostDialog* dialog, const HostDialogOps* ops);
void* CreateDialogWindow(HostDialog* dialog, const HostDialogOps* ops, bool visible);
void ShowDialogWindow(void* window, bool show);
void MoveDialogWindow(void* window, const HostRect& rect);
void CenterDialogWindow(void* window);
HostRect DialogWindowRect(void* window);
HostRect DialogClientRect(void* window);
void RedrawDialogWindow(void* window);
void DestroyDialogWindow(void* window);

// Window messages to the host window handed over with request 0x30A.
void PostHostMessage(void* window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam);
std::intptr_t SendHostMessage(void* window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);

}  // namespace vardek::platform
