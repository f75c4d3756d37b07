/*
 * Shows a dialog that the driver runs the way a text-form host sees it, going through the driver's
 * table of dialog operations. The template gives the list of controls. Each control's current
 * text, visibility, check state, items, selection and colour are read fresh from the table on
 * every call, and the user's actions are sent back through the same table. Operations near the end
 * of the table are called only when the table's size field shows they are there. Otherwise the
 * view falls back to -1, 0, nullptr or an unset flag.
 */
#include "hoststub/DialogView.h"

#include "hoststub/TextForm.h"

namespace vardek::hoststub {
namespace {

// The host asks for the length first, then for the text.
template <typename Read>
std::string ReadText(Read read) {
  // A null buffer of size 0 asks for the length. The buffer then gets one extra byte for the
  // terminator, and the text is cut to the count actually copied. For example, length 5 gives a
  // 6-byte buffer, and a copy of 5 gives "hello". A length or copy count of zero or less gives
  // empty text.
  const std::int32_t length = read(nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const std::int32_t copied = read(text.data(), static_cast<std::int32_t>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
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
  // A negative id marks decoration, which the driver is never asked about, so its text and
  // visibility come only from the template.
  if (control.id < 0) {
    // Decoration keeps its template text and is shown.
    c.text = control.text != nullptr ? control.text : "";
    c.visible = (control.style & VARDEK_STYLE_HIDDEN) == 0;
    return c;
  }
  const std::int32_t id = control.id;
  // The lambdas capture id and i by reference, so they must not outlive this call.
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
  // A control count of zero or less gives an empty list.
  for (std::int32_t i = 0; i < t.controlCount; ++i) controls.push_back(Read(t.controls[i]));
  return controls;
}

ControlView DialogView::Control(std::int32_t id) const {
  const HostDialogTemplate& t = Template();
  // This is a linear scan that returns the first match. With no match, the default ControlView
  // with id -1 comes back.
  for (std::int32_t i = 0; i < t.controlCount; ++i) {
    if (t.controls[i].id == id) return Read(t.controls[i]);
  }
  return {};
}

std::int32_t DialogView::Focus() const {
  // Returns -1 when the driver's table is too short to hold focus.
  if (ops_->size < offsetof(HostDialogOps, focus) + sizeof ops_->focus) return -1;
  return ops_->focus(dialog_);
}

std::uint32_t DialogView::FocusCount() const {
  // Here a present but null entry also counts as "does not tell".
  if (ops_->size < offsetof(HostDialogOps, focusCount) + sizeof ops_->focusCount ||
      ops_->focusCount == nullptr)
    return 0;
  return ops_->focusCount(dialog_);
}

void* DialogView::Parent() const {
  // Returns nullptr when the table has no parentOf entry.
  if (ops_->size < offsetof(HostDialogOps, parentOf) + sizeof ops_->parentOf) return nullptr;
  return ops_->parentOf(dialog_);
}

std::string DialogView::Render() const { return RenderTextForm(dialog_, ops_); }

void DialogView::SetText(std::int32_t id, std::string_view text) {
  // The copy adds the zero terminator that a string_view need not carry.
  const std::string zeroEnded(text);
  ops_->setText(dialog_, id, zeroEnded.c_str());
}

}  // namespace vardek::hoststub
