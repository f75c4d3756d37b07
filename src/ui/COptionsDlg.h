#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Dialog.h"

namespace vardek {

// What the options dialog needs of the host interface and the links.
struct OptionsHostHooks {
  // The host's variable for the active dialog's window handle; null when not given.
  void** (*activeDialogVariable)() = nullptr;
  // Writes the ROM cache to a text file; 0 on failure, with the reason in `failure`.
  int (*saveRomCache)(std::string_view path, std::string* failure) = nullptr;
};

// The driver options dialog: valid-code-only disassembly, the command log and the ROM cache
// dump. Modeless, opened and closed through the driver's menu; it remembers its place in
// its dialog slot.
class COptionsDlg : public platform::Dialog {
 public:
  static constexpr int kTemplateId = 5001;
  // The dialog\'s template, also the source of its Windows resource.
  static const HostDialogTemplate& Template();
  static constexpr int kDisassembleValidOnly = 5009;
  static constexpr int kSaveRomCache = 5010;
  static constexpr int kLogCommand = 5017;
  static constexpr std::uint32_t kBoxTextColor = 0x00FA0000;  // RGB(0, 0, 250)
  static constexpr const char* kSaveTitle = "Save ROM Cache As ...... ";
  static constexpr const char* kSaveFilter = "TEXT Files(*.txt)|*.txt|All Files|*.*|";

  COptionsDlg(MenuEntry& entry, const OptionsHostHooks& hooks);

  // Sets the two boxes from the flags.
  void Refresh();
  // The window-close message: remembers the place, destroys the window.
  void Close() { OnCloseBox(); }

  MenuEntry& menuEntry;
  std::int32_t disassembleValidOnly = 0;
  std::int32_t logCommand = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& dx) override;
  void OnCommand(int id) override;
  void OnCloseBox() override;
  // Esc: the window closes as its close box closes it. Ending it as a modal dialog would
  // leave a window open that no longer runs.
  void OnCancel() override { OnCloseBox(); }
  void OnDestroyed() override;
  void OnActivate(bool active) override;
  std::uint32_t TextColor(int id) const override;

 private:
  void SaveRomCacheAs();
  void** ActiveDialogVariable() const;

  OptionsHostHooks hooks_;
};

// The options dialog's slot, menu function, update and close functions.
DialogSlot& OptionsSlot();
void OptionsToggle(MenuEntry& entry, const OptionsHostHooks& hooks);
void VARDEK_CALL OptionsRefresh();
void VARDEK_CALL OptionsClose(DialogSlot* slot);
// The open options dialog, or null.
COptionsDlg* OpenOptionsDialog();
// Closes an open dialog and restores the slot's first state. For tests.
void ResetOptionsForTests();

}  // namespace vardek
