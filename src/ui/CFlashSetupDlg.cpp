#include "ui/CFlashSetupDlg.h"

#include <iterator>

#include "ui/DriverSettings.h"

namespace vardek {
namespace {

using C = CFlashSetupDlg;

const HostDialogControl kControls[] = {
    {VARDEK_IDOK, VARDEK_CTL_DEFAULT_BUTTON, "OK", 7, 94, 50, 14, 0},
    {VARDEK_IDCANCEL, VARDEK_CTL_BUTTON, "Cancel", 78, 94, 50, 14, 0},
    {-1, VARDEK_CTL_GROUPBOX, "Download Function", 7, 7, 150, 82, 0},
    // Bitmap 5005: the word LOAD above a blue downward arrow.
    {-1, VARDEK_CTL_PICTURE, "LOAD", 15, 26, 20, 22, 0},
    {C::kEraseFlash, VARDEK_CTL_CHECKBOX, "Erase Flash", 48, 23, 82, 10, 0},
    {C::kProgramFlash, VARDEK_CTL_CHECKBOX, "Program Flash", 47, 36, 74, 10, 0},
    {C::kVerifyFlash, VARDEK_CTL_CHECKBOX, "Verify Flash", 47, 50, 68, 10, 0},
    // Shown and clickable; nothing sets or reads it.
    {C::kRstToIo, VARDEK_CTL_CHECKBOX, "Port \"RST\" change to \"IO\"", 29, 68, 116, 10, 0},
};

const HostDialogTemplate kTemplate = {
    C::kTemplateId,
    "Flash Download Setup",
    0, 0, 165, 115,
    "MS Sans Serif", 8,
    VARDEK_DLG_POPUP | VARDEK_DLG_CAPTION | VARDEK_DLG_SYSMENU | VARDEK_DLG_MODALFRAME,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};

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

CFlashSetupDlg::CFlashSetupDlg(void* parentWindow) : Dialog(kTemplate, parentWindow) {}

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
