// The driver's dialogs as real windows. The dialog framework keeps every control's state; the
// dialog procedure pushes that state into the window's controls after every step and turns
// what the user does into the framework's operations.
#include "platform/win32/WindowsDialogs.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/WideText.h"

namespace vardek::platform {
namespace {

// Modeless dialogs may be changed by the driver outside any handler (the host's update
// call): a timer keeps the window in step.
constexpr UINT_PTR kSyncTimer = 1;
constexpr UINT kSyncIntervalMs = 100;
constexpr UINT kSyncMessage = WM_APP + 0x56;

// One dialog window and the framework dialog behind it.
struct DialogWindow {
  DialogWindow(HostDialog* d, const HostDialogOps* o, bool m) : dialog(d), ops(o), modal(m) {}

  HostDialog* dialog;  // null once the driver has destroyed the window
  const HostDialogOps* ops;
  bool modal;
  int pushing = 0;  // our own changes to the controls, which are no user actions
  int busy = 0;     // nesting of the procedure's calls into the framework
  bool gone = false;
  // The driver learns the window's handle only once createWindow returns: an activation
  // reported while the window is being created waits until then.
  bool creating = false;
  int pendingActivation = -1;
  int pushedFocus = -1;
  std::uint32_t pushedFocusCount = 0;
  std::map<int, std::vector<std::string>> pushedItems;
};

HMODULE ThisModule() {
  // The module that holds this code: the deliverable, whose resources hold the dialogs.
  static const char anchor = 0;
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
}

void EnsureCommonControls() {
  // The tab control's window class lives in the common controls.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)registered;
}

DialogWindow* StateOf(HWND window) {
  return reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
}

bool HasOp(const HostDialogOps& ops, std::size_t offset, std::size_t size) {
  return ops.size >= offset + size;
}
#define VARDEK_HAS_OP(ops, field) \
  HasOp(ops, offsetof(HostDialogOps, field), sizeof(static_cast<HostDialogOps*>(nullptr)->field))

const HostDialogControl* ControlOf(const DialogWindow& w, int id) {
  const HostDialogTemplate* t = w.ops->templateOf(w.dialog);
  for (int32_t i = 0; t != nullptr && i < t->controlCount; ++i)
    if (t->controls[i].id == id) return &t->controls[i];
  return nullptr;
}

// The driver asks for the length first, then for the text.
template <typename Read>
std::string ReadText(Read read) {
  const int32_t length = read(nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int32_t copied = read(text.data(), static_cast<int32_t>(text.size()));
  text.resize(static_cast<std::size_t>(std::max<int32_t>(copied, 0)));
  return text;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

std::vector<std::string> DriverItems(const DialogWindow& w, int id) {
  std::vector<std::string> items;
  const int32_t count = w.ops->itemCount(w.dialog, id);
  for (int32_t i = 0; i < count; ++i)
    items.push_back(
        ReadText([&](char* b, int32_t n) { return w.ops->getItemText(w.dialog, id, i, b, n); }));
  return items;
}

void PushList(DialogWindow& w, HWND list, int id) {
  std::vector<std::string> items = DriverItems(w, id);
  if (w.pushedItems[id] != items) {
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
      ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    w.pushedItems[id] = std::move(items);
  }
  const int selection = w.ops->getSelection(w.dialog, id);
  if (::SendMessageW(list, CB_GETCURSEL, 0, 0) != selection)
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void PushTabs(DialogWindow& w, HWND tabs, int id) {
  std::vector<std::string> items = DriverItems(w, id);
  if (w.pushedItems[id] != items) {
    ::SendMessageW(tabs, TCM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::wstring caption = Widen(items[i]);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = caption.data();
      ::SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    w.pushedItems[id] = std::move(items);
  }
  HostRect size{};
  if (VARDEK_HAS_OP(*w.ops, itemSize) && w.ops->itemSize(w.dialog, id, &size) != 0)
    ::SendMessageW(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(size.right, size.bottom));
  const int selection = w.ops->getSelection(w.dialog, id);
  if (::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) != selection)
    ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void PushPlacement(const DialogWindow& w, HWND dialog, HWND control, int id) {
  if (!VARDEK_HAS_OP(*w.ops, itemPlacement)) return;
  HostRect placed{};
  if (w.ops->itemPlacement(w.dialog, id, &placed) == 0) return;
  RECT now{};
  ::GetWindowRect(control, &now);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&now), 2);
  if (now.left == placed.left && now.top == placed.top && now.right == placed.right &&
      now.bottom == placed.bottom)
    return;
  ::MoveWindow(control, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, TRUE);
}

void PushControl(DialogWindow& w, HWND dialog, const HostDialogControl& c) {
  HWND control = ::GetDlgItem(dialog, c.id);
  if (control == nullptr) return;
  switch (c.kind) {
    case VARDEK_CTL_DROPDOWN: PushList(w, control, c.id); break;
    case VARDEK_CTL_TAB: PushTabs(w, control, c.id); break;
    case VARDEK_CTL_PICTURE: break;
    default: {
      const std::wstring text =
          Widen(ReadText([&](char* b, int32_t n) { return w.ops->getText(w.dialog, c.id, b, n); }));
      if (WindowText(control) != text) ::SetWindowTextW(control, text.c_str());
      break;
    }
  }
  if (c.kind == VARDEK_CTL_CHECKBOX) {
    const WPARAM check = w.ops->getCheck(w.dialog, c.id) != 0 ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(::SendMessageW(control, BM_GETCHECK, 0, 0)) != check)
      ::SendMessageW(control, BM_SETCHECK, check, 0);
  }
  PushPlacement(w, dialog, control, c.id);
  const bool visible = w.ops->isVisible(w.dialog, c.id) != 0;
  const bool shown = (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible != shown) ::ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

// Moves the focus where the driver put it, each time it put it there: the same control
// failing its check again gets the focus back from wherever the user moved it.
void PushFocus(DialogWindow& w, HWND dialog, bool initialising) {
  if (!VARDEK_HAS_OP(*w.ops, focus)) return;
  const int focus = w.ops->focus(w.dialog);
  const bool counted = VARDEK_HAS_OP(*w.ops, focusCount) && w.ops->focusCount != nullptr;
  const std::uint32_t count = counted ? w.ops->focusCount(w.dialog) : 0;
  if (focus < 0 || (focus == w.pushedFocus && count == w.pushedFocusCount)) return;
  w.pushedFocus = focus;
  w.pushedFocusCount = count;
  HWND control = ::GetDlgItem(dialog, focus);
  if (control == nullptr) return;
  // Not into an inactive window: that would take the activation from the host.
  if (initialising) {
    ::SetFocus(control);
  } else if (::GetActiveWindow() == dialog) {
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
}

// The framework's state into the window's controls.
void Push(DialogWindow& w, HWND dialog, bool initialising = false) {
  if (w.dialog == nullptr || w.gone) return;
  ++w.pushing;
  const HostDialogTemplate* t = w.ops->templateOf(w.dialog);
  for (int32_t i = 0; t != nullptr && i < t->controlCount; ++i)
    if (t->controls[i].id >= 0) PushControl(w, dialog, t->controls[i]);
  PushFocus(w, dialog, initialising);
  --w.pushing;
}

void DeleteModeless(DialogWindow* w) {
  // Created by createWindow and left with the window; this ends it.
  std::unique_ptr<DialogWindow> owned(w);
}

// Runs one call into the framework, which may end or destroy the dialog, then brings the
// window in step with what the call changed.
template <typename Call>
void Act(HWND dialog, DialogWindow& w, Call call) {
  if (w.dialog == nullptr || w.gone) return;
  ++w.busy;
  call(w.dialog, *w.ops);
  --w.busy;
  if (w.gone) {
    if (w.busy == 0 && !w.modal) DeleteModeless(&w);
    return;
  }
  if (w.dialog == nullptr) return;
  Push(w, dialog);
  if (w.modal) {
    const intptr_t result = w.ops->endResult(w.dialog);
    if (result != 0) ::EndDialog(dialog, result);
  }
}

HostRect ToHostRect(const RECT& r) { return HostRect{r.left, r.top, r.right, r.bottom}; }

HostRect WindowRectOf(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return ToHostRect(r);
}

int ControlId(HWND control) {
  // Controls without an id carry 0xFFFF in the template.
  const int id = ::GetDlgCtrlID(control);
  return id == 0xFFFF ? -1 : id;
}

INT_PTR OnCommand(HWND dialog, DialogWindow& w, WPARAM wParam, LPARAM lParam) {
  if (w.pushing != 0) return TRUE;  // our own change of a control
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) {
    Act(dialog, w, [&](HostDialog* d, const HostDialogOps& ops) { ops.click(d, id); });
    return TRUE;
  }
  const HostDialogControl* c = ControlOf(w, id);
  if (c == nullptr || control == nullptr) return FALSE;
  if (code == EN_CHANGE && c->kind == VARDEK_CTL_EDIT) {
    const std::string text = Narrow(WindowText(control));
    Act(dialog, w,
        [&](HostDialog* d, const HostDialogOps& ops) { ops.setText(d, id, text.c_str()); });
  } else if (code == BN_CLICKED &&
             (c->kind == VARDEK_CTL_BUTTON || c->kind == VARDEK_CTL_DEFAULT_BUTTON ||
              c->kind == VARDEK_CTL_CHECKBOX)) {
    Act(dialog, w, [&](HostDialog* d, const HostDialogOps& ops) { ops.click(d, id); });
  } else if (code == CBN_SELCHANGE && c->kind == VARDEK_CTL_DROPDOWN) {
    const int index = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
    Act(dialog, w, [&](HostDialog* d, const HostDialogOps& ops) { ops.select(d, id, index); });
  } else {
    return FALSE;
  }
  return TRUE;
}

INT_PTR OnNotify(HWND dialog, DialogWindow& w, const NMHDR& header) {
  if (header.code != static_cast<UINT>(TCN_SELCHANGE) || w.pushing != 0) return FALSE;
  const int id = static_cast<int>(header.idFrom);
  const int index = static_cast<int>(::SendMessageW(header.hwndFrom, TCM_GETCURSEL, 0, 0));
  Act(dialog, w, [&](HostDialog* d, const HostDialogOps& ops) { ops.select(d, id, index); });
  ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
  return TRUE;
}

INT_PTR OnControlColour(DialogWindow& w, UINT message, HDC dc, HWND control) {
  const std::uint32_t colour = w.ops->textColor(w.dialog, ControlId(control));
  if (colour == 0xFFFFFFFFu) return FALSE;
  // 0x00BBGGRR is the system's own colour value.
  const int background = message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE;
  ::SetTextColor(dc, static_cast<COLORREF>(colour));
  ::SetBkColor(dc, ::GetSysColor(background));
  return reinterpret_cast<INT_PTR>(::GetSysColorBrush(background));
}

// A modal dialog's window is known to the driver only through the host: its message boxes
// are owned by it.
void NameModalWindow(DialogWindow& w, HWND window) {
  if (w.modal && w.dialog != nullptr && VARDEK_HAS_OP(*w.ops, setWindow) &&
      w.ops->setWindow != nullptr)
    w.ops->setWindow(w.dialog, window);
}

INT_PTR OnInitDialog(HWND dialog, DialogWindow& w) {
  ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&w));
  NameModalWindow(w, dialog);
  Push(w, dialog, true);
  if (!w.modal) ::SetTimer(dialog, kSyncTimer, kSyncIntervalMs, nullptr);
  // FALSE: the focus is set; TRUE lets the system choose the first control.
  return ::GetFocus() != nullptr && ::IsChild(dialog, ::GetFocus()) ? FALSE : TRUE;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG)
    return OnInitDialog(dialog, *reinterpret_cast<DialogWindow*>(lParam));
  DialogWindow* w = StateOf(dialog);
  if (w == nullptr) return FALSE;
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, 0);
    NameModalWindow(*w, nullptr);
    w->gone = true;
    if (w->busy == 0 && !w->modal) DeleteModeless(w);
    return FALSE;
  }
  if (w->dialog == nullptr || w->gone) return FALSE;
  switch (message) {
    case WM_COMMAND: return OnCommand(dialog, *w, wParam, lParam);
    case WM_NOTIFY: return OnNotify(dialog, *w, *reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      return OnControlColour(*w, message, reinterpret_cast<HDC>(wParam),
                             reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      Act(dialog, *w, [](HostDialog* d, const HostDialogOps& ops) { ops.closeBox(d); });
      return TRUE;
    case WM_ACTIVATE: {
      const int32_t active = LOWORD(wParam) != WA_INACTIVE ? 1 : 0;
      if (w->creating) {
        w->pendingActivation = active;
        return FALSE;
      }
      Act(dialog, *w, [&](HostDialog* d, const HostDialogOps& ops) { ops.activate(d, active); });
      return FALSE;  // the system still restores the focus
    }
    case WM_MOVE: {
      const HostRect rect = WindowRectOf(dialog);
      Act(dialog, *w, [&](HostDialog* d, const HostDialogOps& ops) { ops.moved(d, &rect); });
      return FALSE;
    }
    case WM_SIZE: {
      const HostRect rect = WindowRectOf(dialog);
      const int32_t width = LOWORD(lParam);
      const int32_t height = HIWORD(lParam);
      Act(dialog, *w,
          [&](HostDialog* d, const HostDialogOps& ops) { ops.resized(d, &rect, width, height); });
      return FALSE;
    }
    case WM_TIMER:
      if (wParam != kSyncTimer) return FALSE;
      Push(*w, dialog);
      return TRUE;
    case kSyncMessage: {
      const int32_t active = std::exchange(w->pendingActivation, -1);
      if (active < 0) {
        Push(*w, dialog);
      } else {
        Act(dialog, *w, [&](HostDialog* d, const HostDialogOps& ops) { ops.activate(d, active); });
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

HWND ParentOf(HostDialog* dialog, const HostDialogOps& ops) {
  return VARDEK_HAS_OP(ops, parentOf) ? static_cast<HWND>(ops.parentOf(dialog)) : nullptr;
}

intptr_t VARDEK_CALL RunModal(void*, HostDialog* dialog, const HostDialogOps* ops) {
  if (dialog == nullptr || ops == nullptr) return -1;
  EnsureCommonControls();
  DialogWindow w{dialog, ops, true};
  const INT_PTR result =
      ::DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(ops->templateOf(dialog)->id),
                        ParentOf(dialog, *ops), DialogProcedure, reinterpret_cast<LPARAM>(&w));
  return result == 0 ? -1 : static_cast<intptr_t>(result);
}

void* VARDEK_CALL CreateModeless(void*, HostDialog* dialog, const HostDialogOps* ops,
                                 int32_t visible) {
  if (dialog == nullptr || ops == nullptr) return nullptr;
  EnsureCommonControls();
  auto w = std::make_unique<DialogWindow>(dialog, ops, false);
  w->creating = true;
  HWND window = ::CreateDialogParamW(ThisModule(), MAKEINTRESOURCEW(ops->templateOf(dialog)->id),
                                     ParentOf(dialog, *ops), DialogProcedure,
                                     reinterpret_cast<LPARAM>(w.get()));
  if (window == nullptr) return nullptr;
  w->creating = false;
  w.release();  // the window owns it now; WM_NCDESTROY ends it
  if ((::IsWindowVisible(window) != FALSE) != (visible != 0))
    ::ShowWindow(window, visible != 0 ? SW_SHOWNORMAL : SW_HIDE);
  // The driver initialises the dialog once this returns; bring the window in step then.
  ::PostMessageW(window, kSyncMessage, 0, 0);
  return window;
}

HWND Window(void* window) {
  HWND handle = static_cast<HWND>(window);
  return handle != nullptr && ::IsWindow(handle) ? handle : nullptr;
}

void PushNow(HWND window) {
  if (DialogWindow* w = StateOf(window)) Push(*w, window);
}

void VARDEK_CALL ShowDialog(void*, void* window, int32_t show) {
  HWND handle = Window(window);
  if (handle == nullptr) return;
  PushNow(handle);
  ::ShowWindow(handle, show != 0 ? SW_SHOWNORMAL : SW_HIDE);
  if (show != 0) ::UpdateWindow(handle);
}

void VARDEK_CALL MoveDialog(void*, void* window, const HostRect* rect) {
  HWND handle = Window(window);
  if (handle == nullptr || rect == nullptr) return;
  ::MoveWindow(handle, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               TRUE);
}

void VARDEK_CALL CenterDialog(void*, void* window) {
  HWND handle = Window(window);
  if (handle == nullptr) return;
  // Over the owner when there is one, else in the middle of the screen's work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT area = monitor.rcWork;
  if (HWND owner = ::GetWindow(handle, GW_OWNER); owner != nullptr && ::IsWindowVisible(owner))
    ::GetWindowRect(owner, &area);
  RECT r{};
  ::GetWindowRect(handle, &r);
  const LONG width = r.right - r.left;
  const LONG height = r.bottom - r.top;
  LONG x = area.left + (area.right - area.left - width) / 2;
  LONG y = area.top + (area.bottom - area.top - height) / 2;
  x = std::max(monitor.rcWork.left, std::min(x, monitor.rcWork.right - width));
  y = std::max(monitor.rcWork.top, std::min(y, monitor.rcWork.bottom - height));
  ::SetWindowPos(handle, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void VARDEK_CALL GetDialogRect(void*, void* window, HostRect* rect) {
  HWND handle = Window(window);
  if (handle != nullptr && rect != nullptr) *rect = WindowRectOf(handle);
}

void VARDEK_CALL RedrawDialog(void*, void* window) {
  HWND handle = Window(window);
  if (handle == nullptr) return;
  PushNow(handle);
  // At once: the caller may keep the thread busy afterwards.
  ::RedrawWindow(handle, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void VARDEK_CALL DestroyDialog(void*, void* window) {
  HWND handle = Window(window);
  if (handle == nullptr) return;
  // The driver's dialog is gone with this call: nothing may reach it any more.
  if (DialogWindow* w = StateOf(handle)) w->dialog = nullptr;
  ::KillTimer(handle, kSyncTimer);
  ::DestroyWindow(handle);
}

void VARDEK_CALL GetDialogClientRect(void*, void* window, HostRect* rect) {
  HWND handle = Window(window);
  if (handle == nullptr || rect == nullptr) return;
  RECT r{};
  ::GetClientRect(handle, &r);
  *rect = ToHostRect(r);
}

}  // namespace

void FillDialogCallbacks(HostUi& ui) {
  ui.runModal = RunModal;
  ui.createWindow = CreateModeless;
  ui.showWindow = ShowDialog;
  ui.moveWindow = MoveDialog;
  ui.centerWindow = CenterDialog;
  ui.getWindowRect = GetDialogRect;
  ui.redrawWindow = RedrawDialog;
  ui.destroyWindow = DestroyDialog;
  ui.getClientRect = GetDialogClientRect;
}

}  // namespace vardek::platform
