#pragma once

#include <string>

#include "platform/Dialog.h"

namespace vardek {

// The driver's small modeless message window: one line of progress text while the driver
// is busy outside the host's own windows (the emulator link's connect shows it). Esc or the
// close box rolls it up to its caption bar and back; it never closes itself.
class CMessageDlg : public platform::Dialog {
 public:
  static constexpr int kTemplateId = 5007;
  // The dialog\'s template, also the source of its Windows resource.
  static const HostDialogTemplate& Template();
  static constexpr int kTextBoxId = 5018;
  static constexpr std::uint32_t kTextColor = 0x00960000;  // RGB(0, 0, 150)

  explicit CMessageDlg(void* parentWindow = nullptr);

  // Creates the window hidden under the parent; non-zero on success.
  int CreateWindow();
  void Show() { ShowWindow(true); }
  // Replaces the text and repaints at once, so it shows while the caller keeps the thread
  // busy. Does nothing before the window exists.
  void SetText(const std::string& text);

  void* parent() const { return parentWindow(); }
  int collapsed = 0;
  // The full-size window rectangle while collapsed.
  HostRect savedRect{};

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}  // Enter keeps the window as it is
  void OnCancel() override;
  void OnMoved(const HostRect& windowRect) override;
  void OnResized(int clientWidth, int clientHeight) override;
  std::uint32_t TextColor(int id) const override;

 private:
  void KeepSavedPlace();
};

}  // namespace vardek
