/*
 * Shows erase, program and verify as check boxes over the download bits of the shared Options.
 * OnInitDialog copies those bits into downloadBits, each click changes only that copy, and only
 * OnOK writes it back.
 */
#include "ui/CFlashSetupDlg.h"

#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using C = CFlashSetupDlg;

struct BoxBit {
  int id;
  std::uint32_t bit;
};

constexpr BoxBit kBoxes[] = {
    {C::kEraseFlash, kOptionEraseFlash},
    {C::kProgramFlash, kOptionProgramFlash},
    {C::kVerifyFlash, kOptionVerifyFlash},
};

}  // namespace

CFlashSetupDlg::CFlashSetupDlg(void* parentWindow) : Dialog(Template(), parentWindow) {}

bool CFlashSetupDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  downloadBits = DriverSettings().block.Options & kOptionDownloadAll;
  for (const BoxBit& box : kBoxes) SetCheck(box.id, (downloadBits & box.bit) != 0);
  return true;
}

void CFlashSetupDlg::OnCommand(int id) {
  for (const BoxBit& box : kBoxes) {
    if (box.id != id) continue;
    downloadBits &= ~box.bit;
    if (Check(id) != 0) downloadBits |= box.bit;
  }
}

void CFlashSetupDlg::OnOK() {
  std::uint32_t& options = DriverSettings().block.Options;
  // Other option bits are kept: Options 0x301 with downloadBits 0x400 gives 0x001 | 0x400 = 0x401.
  options = (options & ~kOptionDownloadAll) | downloadBits;
  Dialog::OnOK();
}

}  // namespace vardek
