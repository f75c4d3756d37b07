#pragma once

#include <string>

#include "platform/Dialog.h"

namespace vardek {

// The driver's small modeless message window: one line of progress text while the driver
// is busy outside the host's own windows (the emulator link's connect shows it).
class CMessageDlg : public platform::Dialog {
 public:
  static constexpr int kTemplateId = 5007;
  static constexpr int kTextBoxId = 5018;

  explicit CMessageDlg(void* parentWindow = nullptr);

  // Creates the window hidden; non-zero on success.
  int CreateWindow();
  void Show() { ShowWindow(true); }
  // Replaces the text and repaints at once, so it shows while the caller keeps the thread
  // busy. Does nothing before the window exists.
  void SetText(const std::string& text);

  void* parent;
  int collapsed = 0;
  HostRect savedRect{};
};

}  // namespace vardek
