#include "ui/CFlashSetupDlg.h"

#include "ui/DriverSettings.h"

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
  const std::uint32_t options = DriverSettings().block.Options;
  for (const BoxBit& box : kBoxes) SetCheck(box.id, (options & box.bit) != 0);
  return true;
}

void CFlashSetupDlg::OnCommand(int id) {
  std::uint32_t& options = DriverSettings().block.Options;
  for (const BoxBit& box : kBoxes) {
    if (box.id != id) continue;
    options &= ~box.bit;
    if (Check(id) != 0) options |= box.bit;
  }
}

}  // namespace vardek
