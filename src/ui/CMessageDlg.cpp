#include "ui/CMessageDlg.h"

namespace vardek {

CMessageDlg::CMessageDlg(void* parentWindow) : Dialog(Template(), parentWindow) {}

int CMessageDlg::CreateWindow() { return Create(false) ? 1 : 0; }

bool CMessageDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  UpdateData(false);  // binds the text box
  return true;
}

void CMessageDlg::SetText(const std::string& text) {
  if (!HasControl(kTextBoxId)) return;
  SetItemText(kTextBoxId, text);
  Redraw();
}

void CMessageDlg::OnCancel() {
  collapsed = collapsed != 0 ? 0 : 1;
  HostRect rect = WindowRect();
  const HostRect client = ClientRect();
  if (collapsed != 0) {
    savedRect = rect;
    rect.bottom -= client.bottom - client.top;  // caption bar and frame remain
  } else {
    rect = savedRect;
  }
  MoveWindow(rect);
  Redraw();
}

void CMessageDlg::KeepSavedPlace() {
  // The new place with the full height the window had before it was rolled up.
  HostRect rect = WindowRect();
  rect.bottom = rect.top + (savedRect.bottom - savedRect.top);
  savedRect = rect;
}

void CMessageDlg::OnMoved(const HostRect&) {
  if (collapsed != 0) KeepSavedPlace();
}

void CMessageDlg::OnResized(int clientWidth, int clientHeight) {
  if (HasControl(kTextBoxId)) MoveItem(kTextBoxId, HostRect{0, 0, clientWidth, clientHeight});
  if (collapsed != 0) KeepSavedPlace();
}

std::uint32_t CMessageDlg::TextColor(int id) const {
  return id == kTextBoxId ? kTextColor : kDefaultColor;
}

}  // namespace vardek
