#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DataExchange.h"
#include "vardek/host_interface.h"

namespace vardek::platform {
class Dialog;
}

// The driver-side object behind every dialog handed to the host.
struct HostDialog {
  vardek::platform::Dialog* dialog;
};

namespace vardek::platform {

// A dialog built from a template: the driver keeps the state of its controls by id, the host
// shows it and reports what the user does. Modal and modeless runs go through the host's
// user interface. The dialog's own changes to its controls never run its handlers; only the
// user's actions, arriving through the host, do.
class Dialog {
 public:
  static constexpr std::uint32_t kDefaultColor = 0xFFFFFFFF;

  explicit Dialog(const HostDialogTemplate& dialogTemplate, void* parentWindow = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally; its result (1 OK, 2 Cancel), -1 when it cannot be shown.
  intptr_t DoModal();
  // Creates the modeless window; false when the host cannot show it.
  bool Create(bool visible);
  void ShowWindow(bool show);
  // Destroys the modeless window, then runs OnDestroyed, which may delete the object.
  void DestroyWindow();
  void* window() const { return window_; }
  // The window the dialog is shown in, modal or modeless, while the host has named one: the
  // owner of the dialog's message boxes.
  void* ownerWindow() const { return window_ != nullptr ? window_ : modalWindow_; }
  void* parentWindow() const { return parent_; }
  const HostDialogTemplate& dialogTemplate() const { return template_; }

  // Moves the fields into the controls (false) or the controls into the fields with
  // validation (true); false when a check failed.
  bool UpdateData(bool saveAndValidate);

  // Control state; a control exists while the dialog runs and its template names it.
  bool HasControl(int id) const;
  void SetItemText(int id, const std::string& text);
  std::string ItemText(int id) const;
  void SetCheck(int id, int checked);
  int Check(int id) const;
  void ShowItem(int id, bool visible);
  bool IsItemVisible(int id) const;
  // List entries or tabs; replacing them clears the selection.
  void SetItems(int id, std::vector<std::string> items);
  std::vector<std::string> Items(int id) const;
  // Selects an entry; an index outside the entries selects nothing.
  void SetSelection(int id, int index);
  int Selection(int id) const;
  void SetItemSize(int id, int width, int height);
  HostRect ItemSize(int id) const;  // right = width, bottom = height
  // Places a control at a client rectangle in pixels.
  void MoveItem(int id, const HostRect& rect);
  // Puts the focus on a control the user can see; a hidden or unknown one is left alone.
  void SetFocus(int id);
  int Focus() const { return focus_; }

  // The window on screen.
  HostRect WindowRect() const;
  HostRect ClientRect() const;
  void MoveWindow(const HostRect& rect);
  void CenterWindow();
  // Asks the host to repaint now.
  void Redraw();
  // Ends a modal run with the result.
  void EndDialog(intptr_t result);

 protected:
  // Handlers of the dialog's life and of the user's actions.
  virtual bool OnInitDialog() {
    UpdateData(false);
    return true;
  }
  virtual void DoDataExchange(DataExchange& /*dx*/) {}
  virtual void OnCommand(int /*id*/) {}
  virtual void OnOK() {
    if (UpdateData(true)) EndDialog(VARDEK_IDOK);
  }
  virtual void OnCancel() { EndDialog(VARDEK_IDCANCEL); }
  virtual void OnCloseBox() { OnCancel(); }
  // Runs last, after the window has gone; may delete the object.
  virtual void OnDestroyed() {}
  virtual void OnTextChanged(int /*id*/) {}
  virtual void OnSelectionChanged(int /*id*/) {}
  virtual void OnActivate(bool /*active*/) {}
  virtual void OnMoved(const HostRect& /*windowRect*/) {}
  virtual void OnResized(int /*clientWidth*/, int /*clientHeight*/) {}
  virtual std::uint32_t TextColor(int /*id*/) const { return kDefaultColor; }

 private:
  struct ControlState {
    std::string text;
    int check = 0;
    bool visible = true;
    std::vector<std::string> items;
    int selection = -1;
    HostRect size{};
    bool placed = false;
    HostRect placement{};
  };
  struct Ops;

  ControlState* Find(int id);
  const ControlState* Find(int id) const;
  const HostDialogControl* TemplateControl(int id) const;
  void ResetControls();
  void Initialise();
  void ReleaseWindow();
  // True while the user may act on the control (it exists and is shown).
  bool TakesInput(int id) const;

  const HostDialogTemplate& template_;
  void* parent_;
  HostDialog handle_{this};
  std::map<int, ControlState> controls_;
  void* window_ = nullptr;
  bool running_ = false;
  bool exchanging_ = false;
  intptr_t result_ = 0;
  int focus_ = -1;
  std::uint32_t focusCount_ = 0;
  void* modalWindow_ = nullptr;
};

}  // namespace vardek::platform
