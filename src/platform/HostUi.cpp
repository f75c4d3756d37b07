#include "platform/HostUi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vardek::platform {
namespace {

int32_t VARDEK_CALL HeadlessMessageBox(void*, void*, const char* text, const char* caption,
                                       uint32_t) {
  std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "Error",
               text != nullptr ? text : "");
  return VARDEK_IDOK;
}

HostUi HeadlessUi() {
  HostUi ui{};
  ui.size = sizeof(HostUi);
  ui.messageBox = HeadlessMessageBox;
  return ui;
}

std::mutex uiMutex;
HostUi installedUi = HeadlessUi();

HostUi CurrentUi() {
  const std::lock_guard lock(uiMutex);
  return installedUi;
}

}  // namespace

void InstallHostUi(const HostUi* ui) {
  HostUi copy = HeadlessUi();
  if (ui != nullptr) {
    // A host built against an older, shorter record leaves the later fields empty.
    const std::size_t size = std::min<std::size_t>(ui->size, sizeof(HostUi));
    copy = HostUi{};
    std::memcpy(&copy, ui, size);
    copy.size = sizeof(HostUi);
    if (copy.messageBox == nullptr) copy.messageBox = HeadlessMessageBox;
  }
  const std::lock_guard lock(uiMutex);
  installedUi = copy;
}

int ShowMessageBox(void* owner, std::string_view text, const char* caption, uint32_t type) {
  const HostUi ui = CurrentUi();
  const std::string zeroEnded(text);
  return ui.messageBox(ui.context, owner, zeroEnded.c_str(), caption, type);
}

void Beep(uint32_t type) {
  const HostUi ui = CurrentUi();
  if (ui.beep != nullptr) ui.beep(ui.context, type);
}

bool DispatchOneMessage() {
  const HostUi ui = CurrentUi();
  return ui.dispatchMessage != nullptr && ui.dispatchMessage(ui.context) != 0;
}

bool AskSaveFile(void* owner, const char* title, const char* filter, std::string& path) {
  const HostUi ui = CurrentUi();
  if (ui.saveFileDialog == nullptr) return false;
  char buffer[4096] = {};
  if (ui.saveFileDialog(ui.context, owner, title, filter, buffer, sizeof buffer) == 0) return false;
  buffer[sizeof buffer - 1] = '\0';
  path = buffer;
  return true;
}

intptr_t RunModalDialog(HostDialog* dialog, const HostDialogOps* ops) {
  const HostUi ui = CurrentUi();
  return ui.runModal != nullptr ? ui.runModal(ui.context, dialog, ops) : -1;
}

void* CreateDialogWindow(HostDialog* dialog, const HostDialogOps* ops, bool visible) {
  const HostUi ui = CurrentUi();
  return ui.createWindow != nullptr ? ui.createWindow(ui.context, dialog, ops, visible ? 1 : 0)
                                    : nullptr;
}

void ShowDialogWindow(void* window, bool show) {
  const HostUi ui = CurrentUi();
  if (ui.showWindow != nullptr && window != nullptr) ui.showWindow(ui.context, window, show ? 1 : 0);
}

void MoveDialogWindow(void* window, const HostRect& rect) {
  const HostUi ui = CurrentUi();
  if (ui.moveWindow != nullptr && window != nullptr) ui.moveWindow(ui.context, window, &rect);
}

void CenterDialogWindow(void* window) {
  const HostUi ui = CurrentUi();
  if (ui.centerWindow != nullptr && window != nullptr) ui.centerWindow(ui.context, window);
}

HostRect DialogWindowRect(void* window) {
  const HostUi ui = CurrentUi();
  HostRect rect{};
  if (ui.getWindowRect != nullptr && window != nullptr) ui.getWindowRect(ui.context, window, &rect);
  return rect;
}

void RedrawDialogWindow(void* window) {
  const HostUi ui = CurrentUi();
  if (ui.redrawWindow != nullptr && window != nullptr) ui.redrawWindow(ui.context, window);
}

void DestroyDialogWindow(void* window) {
  const HostUi ui = CurrentUi();
  if (ui.destroyWindow != nullptr && window != nullptr) ui.destroyWindow(ui.context, window);
}

void PostHostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* host = static_cast<HostWindow*>(window);
  if (host != nullptr && host->post != nullptr) host->post(host, message, wParam, lParam);
}

intptr_t SendHostMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto* host = static_cast<HostWindow*>(window);
  return host != nullptr && host->send != nullptr ? host->send(host, message, wParam, lParam) : 0;
}

}  // namespace vardek::platform
