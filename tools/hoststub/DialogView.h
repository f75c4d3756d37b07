#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vardek/host_interface.h"

namespace vardek::hoststub {

// One control of a driver's dialog as the host reads it.
struct ControlView {
  std::int32_t id = -1;
  std::int32_t kind = 0;
  std::string text;
  bool visible = false;
  std::int32_t check = 0;
  std::vector<std::string> items;  // list entries or tabs
  std::int32_t selection = -1;
  std::uint32_t textColor = 0xFFFFFFFF;
  bool placed = false;  // moved by the driver to placement (pixels)
  HostRect placement{};
  bool sized = false;  // the driver gave its items (tabs) a size: itemSize (pixels)
  HostRect itemSize{};
};

// A host's view of a dialog the driver runs: reads every control and sends the user's
// actions, as a host that shows the dialog as a text form does.
class DialogView {
 public:
  DialogView(HostDialog* dialog, const HostDialogOps* ops) : dialog_(dialog), ops_(ops) {}

  const HostDialogTemplate& Template() const { return *ops_->templateOf(dialog_); }
  std::string Caption() const;
  // Every control in template order, read afresh.
  std::vector<ControlView> Controls() const;
  // The control with the id (the first of the template when ids repeat); id -1 when none.
  ControlView Control(std::int32_t id) const;
  std::int32_t Focus() const;
  // How many times the driver has put the focus somewhere (0 when it does not tell).
  std::uint32_t FocusCount() const;
  void* Parent() const;
  // 0 while the dialog runs.
  intptr_t Result() const { return ops_->endResult(dialog_); }
  // The dialog as a text form, as a host without windows shows it.
  std::string Render() const;

  // The user's actions.
  void SetText(std::int32_t id, std::string_view text);
  void Click(std::int32_t id) { ops_->click(dialog_, id); }
  void Select(std::int32_t id, std::int32_t index) { ops_->select(dialog_, id, index); }
  void Ok() { Click(VARDEK_IDOK); }
  void Cancel() { Click(VARDEK_IDCANCEL); }
  void CloseBox() { ops_->closeBox(dialog_); }
  void Activate(bool active) { ops_->activate(dialog_, active ? 1 : 0); }

 private:
  ControlView Read(const HostDialogControl& control) const;

  HostDialog* dialog_;
  const HostDialogOps* ops_;
};

}  // namespace vardek::hoststub
