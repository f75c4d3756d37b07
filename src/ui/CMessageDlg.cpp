#include "ui/CMessageDlg.h"

#include <iterator>

namespace vardek {
namespace {

constexpr std::uint32_t kStyleMultiLineReadOnly = 0x0804;

const HostDialogControl kControls[] = {
    {CMessageDlg::kTextBoxId, VARDEK_CTL_EDIT, "", 3, 22, 129, 12, kStyleMultiLineReadOnly},
};

const HostDialogTemplate kTemplate = {
    CMessageDlg::kTemplateId,
    " Driver Message",
    180, 150, 137, 58,
    "System", 10,
    0,
    static_cast<int32_t>(std::size(kControls)),
    kControls,
};

}  // namespace

CMessageDlg::CMessageDlg(void* parentWindow) : Dialog(kTemplate), parent(parentWindow) {}

int CMessageDlg::CreateWindow() { return Create(false) ? 1 : 0; }

void CMessageDlg::SetText(const std::string& text) {
  if (!HasControl(kTextBoxId)) return;
  SetItemText(kTextBoxId, text);
  Redraw();
}

}  // namespace vardek
