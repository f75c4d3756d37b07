// The system's own user interface: message boxes, beeps, the message dispatch during a scan,
// the save-file dialog, and the driver's dialogs as real windows.
#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

#include "platform/DefaultHostUi.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsDialogs.h"

namespace vardek::platform {
namespace {

int32_t VARDEK_CALL SystemMessageBox(void*, void* owner, const char* text, const char* caption,
                                     uint32_t type) {
  // Wide, so that texts in any language show as written.
  return ::MessageBoxW(static_cast<HWND>(owner), Widen(text != nullptr ? text : "").c_str(),
                       Widen(caption != nullptr ? caption : "Error").c_str(), type);
}

void VARDEK_CALL SystemBeep(void*, uint32_t type) { ::MessageBeep(type); }

int32_t VARDEK_CALL DispatchWaitingMessage(void*) {
  MSG message{};
  if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return 0;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
  return 1;
}

// "description|pattern|..." as the system wants it: each part zero-ended, an empty one last.
std::wstring SystemFilter(const char* filter) {
  std::wstring wide = Widen(filter != nullptr ? filter : "");
  for (wchar_t& c : wide) {
    if (c == L'|') c = L'\0';
  }
  wide.push_back(L'\0');
  wide.push_back(L'\0');
  return wide;
}

int32_t VARDEK_CALL SaveFileDialog(void*, void* owner, const char* title, const char* filter,
                                   char* path, uint32_t pathSize) {
  if (path == nullptr || pathSize == 0) return 0;
  std::vector<wchar_t> chosen(32768, L'\0');
  const std::wstring wideTitle = Widen(title != nullptr ? title : "");
  const std::wstring wideFilter = SystemFilter(filter);
  OPENFILENAMEW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = static_cast<HWND>(owner);
  request.lpstrFilter = wideFilter.c_str();
  request.lpstrFile = chosen.data();
  request.nMaxFile = static_cast<DWORD>(chosen.size());
  request.lpstrTitle = wideTitle.empty() ? nullptr : wideTitle.c_str();
  request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!::GetSaveFileNameW(&request)) return 0;
  const std::string utf8 = Narrow(chosen.data());
  if (utf8.size() + 1 > pathSize) return 0;  // a cut path would name another file
  utf8.copy(path, utf8.size());
  path[utf8.size()] = '\0';
  return 1;
}

}  // namespace

HostUi DefaultHostUi() {
  HostUi ui{};
  ui.size = sizeof(HostUi);
  ui.messageBox = SystemMessageBox;
  ui.beep = SystemBeep;
  ui.dispatchMessage = DispatchWaitingMessage;
  ui.saveFileDialog = SaveFileDialog;
  FillDialogCallbacks(ui);
  return ui;
}

}  // namespace vardek::platform
