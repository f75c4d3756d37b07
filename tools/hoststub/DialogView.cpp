#include "hoststub/DialogView.h"

#include <sstream>

namespace vardek::hoststub {
namespace {

// The host asks for the length first, then for the text.
template <typename Read>
std::string ReadText(Read read) {
  const std::int32_t length = read(nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const std::int32_t copied = read(text.data(), static_cast<std::int32_t>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

std::string RenderControl(const ControlView& c) {
  std::ostringstream line;
  switch (c.kind) {
    case VARDEK_CTL_CHECKBOX: line << '[' << (c.check != 0 ? 'x' : ' ') << "] " << c.text; break;
    case VARDEK_CTL_BUTTON: line << "< " << c.text << " >"; break;
    case VARDEK_CTL_DEFAULT_BUTTON: line << "<< " << c.text << " >>"; break;
    case VARDEK_CTL_GROUPBOX: line << "-- " << c.text << " --"; break;
    case VARDEK_CTL_EDIT: line << "[" << c.text << "]"; break;
    case VARDEK_CTL_PICTURE: line << "(picture " << c.text << ")"; break;
    case VARDEK_CTL_DROPDOWN:
      line << "[" << (c.selection >= 0 && c.selection < static_cast<int>(c.items.size())
                          ? c.items[static_cast<std::size_t>(c.selection)]
                          : std::string())
           << " v] (" << c.items.size() << " entries)";
      break;
    case VARDEK_CTL_TAB:
      for (std::size_t i = 0; i < c.items.size(); ++i)
        line << (static_cast<int>(i) == c.selection ? "|*" : "| ") << c.items[i] << ' ';
      line << '|';
      break;
    default: line << c.text; break;
  }
  if (c.id >= 0) line << "  #" << c.id;
  return line.str();
}

}  // namespace

std::string DialogView::Caption() const {
  const char* caption = Template().caption;
  return caption != nullptr ? caption : "";
}

ControlView DialogView::Read(const HostDialogControl& control) const {
  ControlView c;
  c.id = control.id;
  c.kind = control.kind;
  if (control.id < 0) {
    // Decoration keeps its template text and is shown.
    c.text = control.text != nullptr ? control.text : "";
    c.visible = (control.style & VARDEK_STYLE_HIDDEN) == 0;
    return c;
  }
  const std::int32_t id = control.id;
  c.text = ReadText([&](char* b, std::int32_t n) { return ops_->getText(dialog_, id, b, n); });
  c.visible = ops_->isVisible(dialog_, id) != 0;
  c.check = ops_->getCheck(dialog_, id);
  const std::int32_t count = ops_->itemCount(dialog_, id);
  for (std::int32_t i = 0; i < count; ++i)
    c.items.push_back(
        ReadText([&](char* b, std::int32_t n) { return ops_->getItemText(dialog_, id, i, b, n); }));
  c.selection = ops_->getSelection(dialog_, id);
  c.textColor = ops_->textColor(dialog_, id);
  // Later operations exist only when the driver's table is long enough.
  if (ops_->size >= offsetof(HostDialogOps, itemPlacement) + sizeof ops_->itemPlacement)
    c.placed = ops_->itemPlacement(dialog_, id, &c.placement) != 0;
  if (ops_->size >= offsetof(HostDialogOps, itemSize) + sizeof ops_->itemSize)
    c.sized = ops_->itemSize(dialog_, id, &c.itemSize) != 0;
  return c;
}

std::vector<ControlView> DialogView::Controls() const {
  const HostDialogTemplate& t = Template();
  std::vector<ControlView> controls;
  for (std::int32_t i = 0; i < t.controlCount; ++i) controls.push_back(Read(t.controls[i]));
  return controls;
}

ControlView DialogView::Control(std::int32_t id) const {
  const HostDialogTemplate& t = Template();
  for (std::int32_t i = 0; i < t.controlCount; ++i) {
    if (t.controls[i].id == id) return Read(t.controls[i]);
  }
  return {};
}

std::int32_t DialogView::Focus() const {
  if (ops_->size < offsetof(HostDialogOps, focus) + sizeof ops_->focus) return -1;
  return ops_->focus(dialog_);
}

std::uint32_t DialogView::FocusCount() const {
  if (ops_->size < offsetof(HostDialogOps, focusCount) + sizeof ops_->focusCount ||
      ops_->focusCount == nullptr)
    return 0;
  return ops_->focusCount(dialog_);
}

void* DialogView::Parent() const {
  if (ops_->size < offsetof(HostDialogOps, parentOf) + sizeof ops_->parentOf) return nullptr;
  return ops_->parentOf(dialog_);
}

std::string DialogView::Render() const {
  std::ostringstream form;
  form << "== " << Caption() << " ==\n";
  const std::int32_t focus = Focus();
  for (const ControlView& c : Controls()) {
    if (!c.visible) continue;
    form << (c.id >= 0 && c.id == focus ? "> " : "  ") << RenderControl(c) << '\n';
  }
  return form.str();
}

void DialogView::SetText(std::int32_t id, std::string_view text) {
  const std::string zeroEnded(text);
  ops_->setText(dialog_, id, zeroEnded.c_str());
}

}  // namespace vardek::hoststub
