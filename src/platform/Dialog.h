#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
// user interface.
class Dialog {
 public:
  static constexpr std::uint32_t kDefaultColor = 0xFFFFFFFF;

  explicit Dialog(const HostDialogTemplate& dialogTemplate);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally; 1 OK, 2 Cancel, -1 when it cannot be shown.
  intptr_t DoModal();
  // Creates the modeless window; false when the host cannot show it.
  bool Create(bool visible);
  void ShowWindow(bool show);
  void DestroyWindow();
  void* window() const { return window_; }
  const HostDialogTemplate& dialogTemplate() const { return template_; }

  // Control state; a control exists while the dialog runs and its template names it.
  bool HasControl(int id) const;
  void SetItemText(int id, const std::string& text);
  std::string ItemText(int id) const;
  void SetCheck(int id, int checked);
  int Check(int id) const;
  void ShowItem(int id, bool visible);
  bool IsItemVisible(int id) const;
  void SetItems(int id, std::vector<std::string> items);
  void SetSelection(int id, int index);
  int Selection(int id) const;
  // Asks the host to repaint now.
  void Redraw();
  // Ends a modal run with the result.
  void EndDialog(intptr_t result);

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnCommand(int /*id*/) {}
  virtual void OnOK() { EndDialog(VARDEK_IDOK); }
  virtual void OnCancel() { EndDialog(VARDEK_IDCANCEL); }
  virtual void OnCloseBox() { OnCancel(); }
  virtual void OnTextChanged(int /*id*/) {}
  virtual void OnSelectionChanged(int /*id*/) {}
  virtual void OnActivate(bool /*active*/) {}
  virtual void OnMoved(const HostRect& /*windowRect*/) {}
  virtual void OnResized(const HostRect& /*windowRect*/, int /*width*/, int /*height*/) {}
  virtual std::uint32_t TextColor(int /*id*/) const { return kDefaultColor; }

 private:
  struct ControlState {
    std::string text;
    int check = 0;
    bool visible = true;
    std::vector<std::string> items;
    int selection = -1;
  };
  struct Ops;

  ControlState* Find(int id);
  const ControlState* Find(int id) const;
  void ResetControls();

  const HostDialogTemplate& template_;
  HostDialog handle_{this};
  std::map<int, ControlState> controls_;
  void* window_ = nullptr;
  bool running_ = false;
  intptr_t result_ = 0;
};

}  // namespace vardek::platform
