#include "host/MenuHandlers.h"

#include <cstring>

#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"
#include "host/TestHooks.h"
#include "link/CDebug.h"
#include "link/RomCache.h"
#include "platform/HostUi.h"
#include "ui/COptionsDlg.h"
#include "ui/CSettingsDlg.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

constexpr const char* kChangedText = "Configuration has been changed, take new values ?";
constexpr const char* kChangedCaption = "Target Monitor Notification";

template <typename Visit>
void ForEachSlot(Visit visit) {
  for (const MenuEntry* entry = MenuTable(); entry->kind != -1; ++entry) {
    if (entry->slot != nullptr) visit(*entry->slot);
  }
}

void** ActiveDialogVariable() { return HostState().activeDialogVar.load(); }

// The link was not re-opened: drop it if it still reports a connection and tell the host.
void ReportTargetGone() {
  if (CDebug* link = CurrentLink(); link != nullptr && link->IsDisconnected() == 0) DropLink();
  const HostStateRecord& s = HostState();
  platform::PostHostMessage(s.hostWindow.load(), s.hostMessage.load(), VARDEK_MSG_TARGET_GONE, 0);
}

// The settings dialog takes nothing while it runs: what the user chose is stored only when
// it is to be used, so that Cancel, in the dialog or in the question, leaves the session's
// settings and the file as they were.
void RunSettingsDialog() {
  CSettingsDlg dialog;
  if (dialog.DoModal() != VARDEK_IDOK) return;
  void* const hostWindow = HostState().hostWindow.load();
  const DriverSettingsRecord::Block chosen = dialog.ChosenBlock();
  if (std::memcmp(&chosen, &DriverSettings().block, sizeof chosen) == 0) {
    dialog.Store(hostWindow);  // nothing the link uses changed: no question, no re-opening
    return;
  }
  const int answer = platform::ShowMessageBox(hostWindow, kChangedText, kChangedCaption,
                                              VARDEK_MB_OKCANCEL | VARDEK_MB_ICONWARNING);
  if (answer != VARDEK_IDOK) return;
  dialog.Store(hostWindow);
  if (ReInitTarget() == 1) ReportTargetGone();
}

}  // namespace

MenuEntry* MenuTable() {
  static MenuEntry table[] = {
      {1, "Radidu8051 Settings", SettingsMenuHandler, 0, 0, nullptr},
      {1, "Radidu8051 Options", OptionsMenuHandler, 0, 0, &OptionsSlot()},
      {-1, nullptr, nullptr, 0, 0, nullptr},
  };
  return table;
}

// The host calls these as it calls the exports: nothing thrown may reach it.
void VARDEK_CALL SettingsMenuHandler(MenuEntry*) { GuardedCall(RunSettingsDialog); }

void VARDEK_CALL OptionsMenuHandler(MenuEntry* entry) {
  GuardedCall([entry] {
    if (entry == nullptr) return;
    OptionsToggle(*entry, OptionsHostHooks{ActiveDialogVariable, SaveRomCache});
  });
}

void VARDEK_CALL UpdateDialogs() {
  GuardedCall([] {
    ForEachSlot([](DialogSlot& slot) {
      if (slot.update != nullptr) slot.update();
    });
  });
}

void CloseDialogs() {
  ForEachSlot([](DialogSlot& slot) {
    if (slot.window != nullptr && slot.close != nullptr) slot.close(&slot);
  });
}

void ResetMenuForTests() { ResetOptionsForTests(); }

}  // namespace vardek
