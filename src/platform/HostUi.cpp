/*
 * Forwards the driver's user-interface requests to the host's record of callbacks, or to the
 * headless default when none is installed. The record sits in one global guarded by a mutex. Each
 * request copies it under the lock and calls the host after the lock is released, so a callback
 * that installs a new record does not deadlock. Optional callbacks are checked for null and give a
 * neutral result when absent.
 */
#include "platform/HostUi.h"

#include "platform/DefaultHostUi.h"
#include "platform/EntryGuard.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace vardek::platform {
namespace {

// The buttons of each message box type, as the answers they give.
constexpr int32_t kButtons[][3] = {
    {VARDEK_IDOK, 0, 0},
    {VARDEK_IDOK, VARDEK_IDCANCEL, 0},
    {VARDEK_IDABORT, VARDEK_IDRETRY, VARDEK_IDIGNORE},
    {VARDEK_IDYES, VARDEK_IDNO, VARDEK_IDCANCEL},
    {VARDEK_IDYES, VARDEK_IDNO, 0},
    {VARDEK_IDRETRY, VARDEK_IDCANCEL, 0},
};

std::mutex uiMutex;
HostUi installedUi = DefaultHostUi();

HostUi CurrentUi() {
  const std::lock_guard lock(uiMutex);
  return installedUi;
}

}  // namespace

// The low bits pick the button row and the bits from 8 up pick the default. Kind 3 ({YES, NO,
// CANCEL}) with index 1 answers VARDEK_IDNO. Kind 1 with index 2 finds 0 in that slot and answers
// VARDEK_IDOK.
int32_t DefaultButton(uint32_t type) {
  const uint32_t kind = type & VARDEK_MB_BUTTONS;
  if (kind >= std::size(kButtons)) return VARDEK_IDOK;
  const int32_t* buttons = kButtons[kind];
  const uint32_t index = (type & VARDEK_MB_DEFBUTTONS) >> 8;
  // A default beyond the last button falls back to the first, as the system does.
  return index < 3 && buttons[index] != 0 ? buttons[index] : buttons[0];
}

void InstallHostUi(const HostUi* ui) {
  const HostUi fallback = DefaultHostUi();
  HostUi copy = fallback;
  if (ui != nullptr) {
    // A host built against an older, shorter record leaves the later fields empty.
    const std::size_t size = std::min<std::size_t>(ui->size, sizeof(HostUi));
    // Zeroing before the copy leaves every field past the host's size null. The size is then set
    // to this build's record, since the whole record is now filled.
    copy = HostUi{};
    std::memcpy(&copy, ui, size);
    copy.size = sizeof(HostUi);
    // These two fall back to the default's callbacks, so ShowMessageBox calls messageBox without a
    // null check.
    if (copy.messageBox == nullptr) copy.messageBox = fallback.messageBox;
    if (copy.runModal == nullptr) copy.runModal = fallback.runModal;
  }
  const std::lock_guard lock(uiMutex);
  installedUi = copy;
}

int ShowMessageBox(void* owner, std::string_view text, const char* caption, uint32_t type) {
  const HostUi ui = CurrentUi();
  // The host takes a zero-ended string, and a string_view need not end in zero, so the text is
  // copied first.
  const std::string zeroEnded(text);
  return ui.messageBox(ui.context, owner, zeroEnded.c_str(), caption, type);
}

void ReportUnexpectedError(void* owner, const char* what) noexcept {
  try {
    // With what = "disk full" the text becomes "...an unexpected error (disk full)."; a null or
    // empty what leaves off the brackets. A throw while building or showing it is swallowed to
    // keep noexcept.
    std::string text = "The driver could not complete the request: an unexpected error";
    if (what != nullptr && *what != '\0') text.append(" (").append(what).append(")");
    ShowMessageBox(owner, text + ".", nullptr, VARDEK_MB_OK | VARDEK_MB_ICONSTOP);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

void Beep(uint32_t type) {
  const HostUi ui = CurrentUi();
  if (ui.beep != nullptr) ui.beep(ui.context, type);
}

bool DispatchOneMessage() {
  const HostUi ui = CurrentUi();
  // Gives false both when the host has no dispatcher and when no message was waiting.
  return ui.dispatchMessage != nullptr && ui.dispatchMessage(ui.context) != 0;
}

bool AskSaveFile(void* owner, const char* title, const char* filter, std::string& path) {
  const HostUi ui = CurrentUi();
  if (ui.saveFileDialog == nullptr) return false;
  char buffer[4096] = {};
  if (ui.saveFileDialog(ui.context, owner, title, filter, buffer, sizeof buffer) == 0) return false;
  // A host that filled all 4096 bytes without a terminator would otherwise make the copy read past
  // the buffer. Paths are therefore capped at 4095 bytes.
  buffer[sizeof buffer - 1] = '\0';
  path = buffer;
  return true;
}

intptr_t RunModalDialog(HostDialog* dialog, const HostDialogOps* ops) {
  const HostUi ui = CurrentUi();
  // -1 is the result Dialog::DoModal documents for a dialog that cannot be shown.
  return ui.runModal != nullptr ? ui.runModal(ui.context, dialog, ops) : -1;
}

void* CreateDialogWindow(HostDialog* dialog, const HostDialogOps* ops, bool visible) {
  const HostUi ui = CurrentUi();
  return ui.createWindow != nullptr ? ui.createWindow(ui.context, dialog, ops, visible ? 1 : 0)
                                    : nullptr;
}

void ShowDialogWindow(void* window, bool show) {
  const HostUi ui = CurrentUi();
  if (ui.showWindow != nullptr && window != nullptr)
    ui.showWindow(ui.context, window, show ? 1 : 0);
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
  // With no window or no callback the rectangle stays all zero, which callers cannot tell from an
  // empty window.
  if (ui.getWindowRect != nullptr && window != nullptr) ui.getWindowRect(ui.context, window, &rect);
  return rect;
}

void RedrawDialogWindow(void* window) {
  const HostUi ui = CurrentUi();
  if (ui.redrawWindow != nullptr && window != nullptr) ui.redrawWindow(ui.context, window);
}

HostRect DialogClientRect(void* window) {
  const HostUi ui = CurrentUi();
  HostRect rect{};
  if (ui.getClientRect != nullptr && window != nullptr) ui.getClientRect(ui.context, window, &rect);
  return rect;
}

void DestroyDialogWindow(void* window) {
  const HostUi ui = CurrentUi();
  if (ui.destroyWindow != nullptr && window != nullptr) ui.destroyWindow(ui.context, window);
}

}  // namespace vardek::platform
