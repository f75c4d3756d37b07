#include "ui/COptionsDlg.h"

#include <memory>
#include <string>

#include "platform/EntryGuard.h"
#include "platform/HostUi.h"
#include "platform/IniFile.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

constexpr const char* kSaveFailedCaption = "Save ROM Cache As";
constexpr DialogSlot kFirstSlot = {0, nullptr, 0, -1, -1, -1, -1, OptionsRefresh, OptionsClose};

// Driver-wide state of the options dialog.
struct OptionsState {
  std::unique_ptr<COptionsDlg> open;
  // Tells the refresh to do nothing while the dialog is closing or closed.
  bool closed = true;
};

OptionsState& State() {
  static OptionsState state;
  return state;
}

}  // namespace

DialogSlot& OptionsSlot() {
  static DialogSlot slot = kFirstSlot;
  return slot;
}

COptionsDlg* OpenOptionsDialog() { return State().open.get(); }

COptionsDlg::COptionsDlg(MenuEntry& entry, const OptionsHostHooks& hooks)
    : Dialog(Template()), menuEntry(entry), hooks_(hooks) {}

void COptionsDlg::DoDataExchange(platform::DataExchange& dx) {
  dx.Check(kDisassembleValidOnly, disassembleValidOnly);
  dx.Check(kLogCommand, logCommand);
}

bool COptionsDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  const DialogSlot* slot = menuEntry.slot;
  if (slot == nullptr || slot->left == -1) {
    CenterWindow();
  } else {
    MoveWindow(HostRect{slot->left, slot->top, slot->right, slot->bottom});
    Redraw();
  }
  disassembleValidOnly = DriverSettings().DisValidOnly;
  // The file, not DriverSettings: another driver may have switched the log.
  logCommand = platform::ReadIniInt(kIniPath, kSettingsSection, "LogCmd", 0);
  State().closed = false;
  Refresh();
  return true;
}

void COptionsDlg::Refresh() {
  if (State().closed) return;
  if (HasControl(kDisassembleValidOnly)) SetCheck(kDisassembleValidOnly, disassembleValidOnly);
  if (HasControl(kLogCommand)) SetCheck(kLogCommand, logCommand);
}

void COptionsDlg::OnCommand(int id) {
  // A toggle holds for the session even when the file cannot keep it; the user is told.
  if (id == kDisassembleValidOnly) {
    disassembleValidOnly = disassembleValidOnly != 0 ? 0 : 1;
    DriverSettings().DisValidOnly = disassembleValidOnly;
    Refresh();
    if (!WriteSetting(kUserSettingsSection, "DisValidOnly", disassembleValidOnly))
      ReportNotSaved(window(), "DisValidOnly", disassembleValidOnly);
  } else if (id == kLogCommand) {
    logCommand = logCommand != 0 ? 0 : 1;
    DriverSettings().LogCmd = static_cast<std::uint8_t>(logCommand);
    Refresh();
    if (!WriteSetting("settings", "LogCmd", logCommand))
      ReportNotSaved(window(), "LogCmd", logCommand);
  } else if (id == kSaveRomCache) {
    SaveRomCacheAs();
  }
}

void COptionsDlg::SaveRomCacheAs() {
  std::string path;
  if (!platform::AskSaveFile(nullptr, kSaveTitle, kSaveFilter, path)) return;
  if (hooks_.saveRomCache == nullptr) return;
  std::string failure;
  // The user would take the old file for the new dump: say that it was not written.
  if (hooks_.saveRomCache(path, &failure) == 0)
    platform::ShowMessageBox(window(),
                             "The ROM cache was not saved to " + path + ": " + failure + ".",
                             kSaveFailedCaption, VARDEK_MB_OK | VARDEK_MB_ICONSTOP);
}

void** COptionsDlg::ActiveDialogVariable() const {
  return hooks_.activeDialogVariable != nullptr ? hooks_.activeDialogVariable() : nullptr;
}

void COptionsDlg::OnActivate(bool active) {
  if (void** variable = ActiveDialogVariable()) *variable = active ? window() : nullptr;
}

std::uint32_t COptionsDlg::TextColor(int id) const {
  return id == kDisassembleValidOnly || id == kLogCommand ? kBoxTextColor : kDefaultColor;
}

void COptionsDlg::OnCloseBox() {
  // A window that goes while active may not be told of its deactivation (a host that stops
  // talking to it before destroying it): the host's variable must not keep a dead handle.
  if (void** variable = ActiveDialogVariable(); variable != nullptr && *variable == window())
    *variable = nullptr;
  if (DialogSlot* slot = menuEntry.slot) {
    const HostRect rect = WindowRect();
    slot->left = rect.left;
    slot->top = rect.top;
    slot->right = rect.right;
    slot->bottom = rect.bottom;
    slot->window = nullptr;
  }
  DestroyWindow();  // this object is gone afterwards
  State().closed = true;
}

void COptionsDlg::OnDestroyed() {
  OptionsState& state = State();
  state.closed = true;
  if (state.open.get() != this) return;  // not recorded yet: its creator still owns it
  // Deletes this object when the function returns: nothing may touch it after.
  const std::unique_ptr<COptionsDlg> doomed = std::move(state.open);
}

void OptionsToggle(MenuEntry& entry, const OptionsHostHooks& hooks) {
  DialogSlot* slot = entry.slot;
  if (slot == nullptr) return;
  if (slot->window != nullptr) return OptionsClose(slot);
  auto dialog = std::make_unique<COptionsDlg>(entry, hooks);
  if (!dialog->Create(true)) return;  // no handle stored, the object is released
  void* window = dialog->window();
  OptionsState& state = State();
  state.open = std::move(dialog);
  state.closed = false;
  slot->window = window;
}

// The slot's functions are the host's to call: nothing thrown may reach it.
void VARDEK_CALL OptionsRefresh() {
  COptionsDlg* dialog = OpenOptionsDialog();
  if (dialog == nullptr) return;
  platform::GuardedCall(dialog->window(), [dialog] { dialog->Refresh(); });
}

void VARDEK_CALL OptionsClose(DialogSlot* slot) {
  COptionsDlg* dialog = OpenOptionsDialog();
  if (dialog == nullptr) return;
  platform::GuardedCall(dialog->window(), [dialog, slot] {
    dialog->Close();  // handled before it returns; the dialog is gone afterwards
    State().open.reset();
    if (slot != nullptr) {
      slot->first = 0;
      slot->window = nullptr;
    }
  });
}

void ResetOptionsForTests() {
  if (COptionsDlg* dialog = OpenOptionsDialog()) dialog->DestroyWindow();
  State() = OptionsState{};
  OptionsSlot() = kFirstSlot;
}

}  // namespace vardek
