#pragma once

#include <cstdint>

#include "platform/Dialog.h"

namespace vardek {

// The flash download setup: which of erase, program and verify a download runs. Modal; OK
// takes the ticked boxes into DriverSettings Options, Cancel leaves Options as it was.
class CFlashSetupDlg : public platform::Dialog {
 public:
  static constexpr int kTemplateId = 5002;
  // The dialog\'s template, also the source of its Windows resource.
  static const HostDialogTemplate& Template();
  static constexpr int kEraseFlash = 5003;
  static constexpr int kProgramFlash = 5004;
  static constexpr int kVerifyFlash = 5005;
  static constexpr int kRstToIo = 5033;
  static constexpr int kDownloadBitmap = 5005;

  explicit CFlashSetupDlg(void* parentWindow = nullptr);

  // The download bits as the boxes hold them.
  std::uint32_t downloadBits = 0;

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id) override;
  void OnOK() override;
};

}  // namespace vardek
