#pragma once

#include "vardek/host_interface.h"

namespace vardek::platform {

// The driver's dialogs as real windows, built from the dialog resources of the module that
// holds this code (the deliverable DLL): fills the dialog entries of the record (runModal,
// createWindow, showWindow, moveWindow, centerWindow, getWindowRect, redrawWindow,
// destroyWindow, getClientRect). The window handles are HWNDs.
void FillDialogCallbacks(HostUi& ui);

}  // namespace vardek::platform
