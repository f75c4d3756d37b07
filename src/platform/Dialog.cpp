/*
 * Runs a dialog whose control state lives on this side while the host draws it from the template.
 * The host reads texts, checks, items, selections and placement through the Ops table, and reports
 * the user's actions, which are filtered and passed to the dialog's virtual handlers.
 * ResetControls builds one ControlState per template control with a nonnegative id. DoModal or
 * Create then sets running_ and calls Initialise, and EndDialog clears running_ so that EndResult
 * reports the result. UpdateData moves values through a DataExchange, and while it runs
 * exchanging_ makes the host's input calls do nothing.
 */
#include "platform/Dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/EntryGuard.h"
#include "platform/HostUi.h"

namespace vardek::platform {
namespace {

bool IsDecoration(const HostDialogControl& c) {
  // Negative ids get no state in ResetControls, and static, group box and picture controls take no
  // input, so none of them is given the default focus.
  return c.id < 0 || c.kind == VARDEK_CTL_STATIC || c.kind == VARDEK_CTL_GROUPBOX ||
         c.kind == VARDEK_CTL_PICTURE;
}

bool IsClickable(const HostDialogControl& c) {
  return c.kind == VARDEK_CTL_BUTTON || c.kind == VARDEK_CTL_DEFAULT_BUTTON ||
         c.kind == VARDEK_CTL_CHECKBOX;
}

bool IsDigits(const char* text) {
  for (; *text != '\0'; ++text) {
    // An empty text counts as digits, so a digits-only edit can be cleared.
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

}  // namespace

// The operations the host calls on a dialog; each forwards to the driver's object. A handler
// may end the dialog or delete it, so nothing touches the dialog after its handler ran.
struct Dialog::Ops {
  static Dialog& Of(HostDialog* handle) { return *handle->dialog; }

  static const HostDialogTemplate* VARDEK_CALL TemplateOf(HostDialog* h) {
    return &Of(h).template_;
  }
  static int32_t VARDEK_CALL IsVisible(HostDialog* h, int32_t id) {
    return Of(h).IsItemVisible(id) ? 1 : 0;
  }
  static int32_t VARDEK_CALL GetText(HostDialog* h, int32_t id, char* buffer, int32_t size) {
    const Dialog& d = Of(h);
    return Guarded(d.ownerWindow(), 0, [&] { return CopyOut(d.ItemText(id), buffer, size); });
  }
  static int32_t VARDEK_CALL GetCheck(HostDialog* h, int32_t id) { return Of(h).Check(id); }
  static int32_t VARDEK_CALL ItemCount(HostDialog* h, int32_t id) {
    const ControlState* c = Of(h).Find(id);
    return c != nullptr ? static_cast<int32_t>(c->items.size()) : 0;
  }
  static int32_t VARDEK_CALL GetItemText(HostDialog* h, int32_t id, int32_t index, char* buffer,
                                         int32_t size) {
    const ControlState* c = Of(h).Find(id);
    // An unknown control or an out-of-range index copies an empty text, which gives a terminated
    // buffer and a length of 0.
    if (c == nullptr || index < 0 || static_cast<std::size_t>(index) >= c->items.size())
      return CopyOut({}, buffer, size);
    return CopyOut(c->items[static_cast<std::size_t>(index)], buffer, size);
  }
  static int32_t VARDEK_CALL GetSelection(HostDialog* h, int32_t id) { return Of(h).Selection(id); }
  static uint32_t VARDEK_CALL TextColorOf(HostDialog* h, int32_t id) { return Of(h).TextColor(id); }
  // The user's actions run the dialog's handlers: whatever they throw stays on this side.
  template <typename Handler>
  static void Act(HostDialog* h, Handler handler) {
    Dialog& d = Of(h);
    GuardedCall(d.ownerWindow(), [&] { handler(d); });
  }

  static void VARDEK_CALL SetText(HostDialog* h, int32_t id, const char* text) {
    Act(h, [id, text](Dialog& d) {
      // This refuses unknown or hidden controls and all input during a data exchange. Since every
      // ControlState comes from a template entry, TemplateControl below then finds one.
      if (!d.TakesInput(id)) return;
      const char* newText = text != nullptr ? text : "";
      const HostDialogControl* c = d.TemplateControl(id);
      if (c->kind != VARDEK_CTL_EDIT || (c->style & VARDEK_STYLE_READONLY) != 0) return;
      // Example: in a digits-only edit, "12a" beeps and leaves the text as it was, while "120" or
      // "" is stored.
      if ((c->style & VARDEK_STYLE_DIGITS_ONLY) != 0 && !IsDigits(newText)) {
        Beep(0);  // the edit refuses what is not a digit
        return;
      }
      d.SetItemText(id, newText);
      // The handler runs after the text is stored, so it reads the new value.
      d.OnTextChanged(id);
    });
  }
  static void VARDEK_CALL Click(HostDialog* h, int32_t id) {
    Act(h, [id](Dialog& d) {
      // During UpdateData even OK and Cancel are ignored, so no handler runs while the exchange
      // walks the controls.
      if (d.exchanging_) return;
      if (id == VARDEK_IDOK) return d.OnOK();
      if (id == VARDEK_IDCANCEL) return d.OnCancel();
      if (!d.TakesInput(id) || !IsClickable(*d.TemplateControl(id))) return;
      if (d.TemplateControl(id)->kind == VARDEK_CTL_CHECKBOX) {
        ControlState* c = d.Find(id);
        // The check box toggles before OnCommand, so the handler sees the new state.
        c->check = c->check != 0 ? 0 : 1;
      }
      d.OnCommand(id);
    });
  }
  static void VARDEK_CALL Select(HostDialog* h, int32_t id, int32_t index) {
    Act(h, [id, index](Dialog& d) {
      if (!d.TakesInput(id)) return;
      const int32_t kind = d.TemplateControl(id)->kind;
      if (kind != VARDEK_CTL_DROPDOWN && kind != VARDEK_CTL_TAB) return;
      // SetSelection turns an out-of-range index into -1, and OnSelectionChanged runs in either
      // case.
      d.SetSelection(id, index);
      d.OnSelectionChanged(id);
    });
  }
  static void VARDEK_CALL CloseBox(HostDialog* h) {
    Act(h, [](Dialog& d) {
      if (!d.exchanging_) d.OnCloseBox();
    });
  }
  static void VARDEK_CALL Activate(HostDialog* h, int32_t active) {
    Act(h, [active](Dialog& d) { d.OnActivate(active != 0); });
  }
  static void VARDEK_CALL Moved(HostDialog* h, const HostRect* rect) {
    Act(h, [rect](Dialog& d) {
      if (rect != nullptr) d.OnMoved(*rect);
    });
  }
  static void VARDEK_CALL Resized(HostDialog* h, const HostRect*, int32_t width, int32_t height) {
    Act(h, [width, height](Dialog& d) { d.OnResized(width, height); });
  }
  static intptr_t VARDEK_CALL EndResult(HostDialog* h) {
    const Dialog& d = Of(h);
    // 0 while the dialog still runs; after EndDialog, the value it stored.
    return d.running_ ? 0 : d.result_;
  }
  static void* VARDEK_CALL ParentOf(HostDialog* h) { return Of(h).parent_; }
  static int32_t VARDEK_CALL FocusOf(HostDialog* h) { return Of(h).focus_; }
  static int32_t VARDEK_CALL ItemPlacement(HostDialog* h, int32_t id, HostRect* rect) {
    const ControlState* c = Of(h).Find(id);
    // 0 for a control never placed with MoveItem, and the rect is left untouched.
    if (c == nullptr || !c->placed) return 0;
    if (rect != nullptr) *rect = c->placement;
    return 1;
  }

  static int32_t VARDEK_CALL ItemSizeOf(HostDialog* h, int32_t id, HostRect* size) {
    const ControlState* c = Of(h).Find(id);
    // A size counts as set when width or height is positive, so SetItemSize(id, 0, 0) reads back
    // as unset.
    if (c == nullptr || (c->size.right <= 0 && c->size.bottom <= 0)) return 0;
    if (size != nullptr) *size = c->size;
    return 1;
  }
  static void VARDEK_CALL SetWindow(HostDialog* h, void* window) {
    Dialog& d = Of(h);
    // The host may attach a window only while the dialog runs, but may clear it with null at any
    // time.
    if (d.running_ || window == nullptr) d.modalWindow_ = window;
  }
  static uint32_t VARDEK_CALL FocusCount(HostDialog* h) { return Of(h).focusCount_; }

  static int32_t CopyOut(const std::string& text, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return static_cast<int32_t>(text.size());
    // Copies at most size-1 bytes plus the terminator: "Hello" into a buffer of 4 gives "Hel" and
    // returns 3. With no buffer or a size of 0, the full length is returned instead.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
  }

  static const HostDialogOps& Table() {
    // Filled by position after its size, so the order must follow the fields of HostDialogOps.
    static const HostDialogOps table = {sizeof(HostDialogOps),
                                        TemplateOf,
                                        IsVisible,
                                        GetText,
                                        GetCheck,
                                        ItemCount,
                                        GetItemText,
                                        GetSelection,
                                        TextColorOf,
                                        SetText,
                                        Click,
                                        Select,
                                        CloseBox,
                                        Activate,
                                        Moved,
                                        Resized,
                                        EndResult,
                                        ParentOf,
                                        FocusOf,
                                        ItemPlacement,
                                        ItemSizeOf,
                                        SetWindow,
                                        FocusCount};
    return table;
  }
};

Dialog::Dialog(const HostDialogTemplate& dialogTemplate, void* parentWindow)
    : template_(dialogTemplate), parent_(parentWindow) {}

Dialog::~Dialog() { ReleaseWindow(); }

void Dialog::ResetControls() {
  // Every run starts again from the template's texts and visibility. Template controls with
  // negative ids get no state, so every lookup of them fails.
  controls_.clear();
  focus_ = -1;
  focusCount_ = 0;
  for (int32_t i = 0; i < template_.controlCount; ++i) {
    const HostDialogControl& c = template_.controls[i];
    if (c.id < 0) continue;
    ControlState state;
    state.text = c.text != nullptr ? c.text : "";
    state.visible = (c.style & VARDEK_STYLE_HIDDEN) == 0;
    controls_[c.id] = state;
  }
}

void Dialog::Initialise() {
  // An OnInitDialog that returns false, or one that already set the focus, keeps the default focus
  // from being chosen.
  if (!OnInitDialog() || focus_ != -1) return;
  // The default focus: the first control the user can work with.
  for (int32_t i = 0; i < template_.controlCount; ++i) {
    const HostDialogControl& c = template_.controls[i];
    if (!IsDecoration(c) && IsItemVisible(c.id)) return SetFocus(c.id);
  }
}

intptr_t Dialog::DoModal() {
  ResetControls();
  running_ = true;
  result_ = 0;
  Initialise();
  // If Initialise already ended the dialog through EndDialog, the host is never asked to show it
  // and the stored result is used.
  const intptr_t shown = running_ ? RunModalDialog(&handle_, &Ops::Table()) : result_;
  const bool ended = !running_;
  running_ = false;
  modalWindow_ = nullptr;  // gone with the run, whether or not the host said so
  controls_.clear();
  // -1 when the host failed to show the dialog or returned before EndDialog ran; otherwise the
  // value given to EndDialog.
  return shown == -1 || !ended ? -1 : result_;
}

bool Dialog::Create(bool visible) {
  // A second Create on a live window succeeds without resetting the controls.
  if (window_ != nullptr) return true;
  ResetControls();
  running_ = true;
  window_ = CreateDialogWindow(&handle_, &Ops::Table(), visible);
  if (window_ == nullptr) {
    running_ = false;
    controls_.clear();
    return false;
  }
  Initialise();
  return true;
}

void Dialog::ShowWindow(bool show) { ShowDialogWindow(window_, show); }

void Dialog::ReleaseWindow() {
  if (window_ == nullptr) return;
  void* window = window_;
  // The dialog is marked released and its state cleared before the host destroys the window. Any
  // call that reaches it during DestroyDialogWindow then finds it no longer running.
  window_ = nullptr;
  running_ = false;
  controls_.clear();
  DestroyDialogWindow(window);
}

void Dialog::DestroyWindow() {
  if (window_ == nullptr) return;
  ReleaseWindow();
  OnDestroyed();  // last: it may delete this object
}

bool Dialog::UpdateData(bool saveAndValidate) {
  // A call from inside DoDataExchange returns false and leaves the controls alone.
  if (exchanging_) return false;
  exchanging_ = true;
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  exchanging_ = false;
  // Loading never fails, so only a failed check on saving makes this false.
  return !dx.failed();
}

Dialog::ControlState* Dialog::Find(int id) {
  const auto it = controls_.find(id);
  return it != controls_.end() ? &it->second : nullptr;
}

const Dialog::ControlState* Dialog::Find(int id) const {
  const auto it = controls_.find(id);
  return it != controls_.end() ? &it->second : nullptr;
}

const HostDialogControl* Dialog::TemplateControl(int id) const {
  for (int32_t i = 0; i < template_.controlCount; ++i) {
    if (template_.controls[i].id == id) return &template_.controls[i];
  }
  return nullptr;
}

bool Dialog::TakesInput(int id) const {
  if (exchanging_) return false;
  const ControlState* c = Find(id);
  return c != nullptr && c->visible;
}

bool Dialog::HasControl(int id) const { return Find(id) != nullptr; }

void Dialog::SetItemText(int id, const std::string& text) {
  // Setters ignore an unknown id, and the getters below return empty text, 0 or -1 for one.
  if (ControlState* c = Find(id)) c->text = text;
}

std::string Dialog::ItemText(int id) const {
  const ControlState* c = Find(id);
  return c != nullptr ? c->text : std::string();
}

void Dialog::SetCheck(int id, int checked) {
  if (ControlState* c = Find(id)) c->check = checked != 0 ? 1 : 0;
}

int Dialog::Check(int id) const {
  const ControlState* c = Find(id);
  return c != nullptr ? c->check : 0;
}

void Dialog::ShowItem(int id, bool visible) {
  if (ControlState* c = Find(id)) c->visible = visible;
}

bool Dialog::IsItemVisible(int id) const {
  const ControlState* c = Find(id);
  return c != nullptr && c->visible;
}

void Dialog::SetItems(int id, std::vector<std::string> items) {
  if (ControlState* c = Find(id)) {
    c->items = std::move(items);
    // New items drop the selection, since the old index may name a different entry or none.
    c->selection = -1;
  }
}

std::vector<std::string> Dialog::Items(int id) const {
  const ControlState* c = Find(id);
  return c != nullptr ? c->items : std::vector<std::string>{};
}

void Dialog::SetSelection(int id, int index) {
  ControlState* c = Find(id);
  if (c == nullptr) return;
  const bool inRange = index >= 0 && static_cast<std::size_t>(index) < c->items.size();
  // Any index outside the items, e.g. 3 of three items, stores -1 for no selection.
  c->selection = inRange ? index : -1;
}

int Dialog::Selection(int id) const {
  const ControlState* c = Find(id);
  return c != nullptr ? c->selection : -1;
}

void Dialog::SetItemSize(int id, int width, int height) {
  // The size is kept as a rect at 0,0, with the width in right and the height in bottom.
  if (ControlState* c = Find(id)) c->size = HostRect{0, 0, width, height};
}

HostRect Dialog::ItemSize(int id) const {
  const ControlState* c = Find(id);
  return c != nullptr ? c->size : HostRect{};
}

void Dialog::MoveItem(int id, const HostRect& rect) {
  if (ControlState* c = Find(id)) {
    c->placed = true;
    c->placement = rect;
  }
}

void Dialog::SetFocus(int id) {
  // Focus goes only to a visible control. focusCount_ counts every successful call, even a repeat
  // of the same id.
  if (!IsItemVisible(id)) return;
  focus_ = id;
  ++focusCount_;
}

HostRect Dialog::WindowRect() const { return DialogWindowRect(window_); }

HostRect Dialog::ClientRect() const { return DialogClientRect(window_); }

void Dialog::MoveWindow(const HostRect& rect) { MoveDialogWindow(window_, rect); }

void Dialog::CenterWindow() { CenterDialogWindow(window_); }

void Dialog::Redraw() { RedrawDialogWindow(window_); }

void Dialog::EndDialog(intptr_t result) {
  // Only stores the result and clears running_, which EndResult and DoModal then report.
  result_ = result;
  running_ = false;
}

}  // namespace vardek::platform
