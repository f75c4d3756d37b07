// Without a host's user interface: message boxes go to standard error with their default
// answer, and nobody can answer a dialog.
#include <cstdio>

#include "platform/DefaultHostUi.h"
#include "platform/HostUi.h"

namespace vardek::platform {
namespace {

int32_t VARDEK_CALL HeadlessMessageBox(void*, void*, const char* text, const char* caption,
                                       uint32_t type) {
  std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "Error",
               text != nullptr ? text : "");
  return DefaultButton(type);
}

// Nobody can answer: the dialog gets the user's Cancel.
intptr_t VARDEK_CALL HeadlessModal(void*, HostDialog* dialog, const HostDialogOps* ops) {
  if (dialog == nullptr || ops == nullptr) return -1;
  ops->click(dialog, VARDEK_IDCANCEL);
  const intptr_t result = ops->endResult(dialog);
  return result != 0 ? result : -1;
}

}  // namespace

HostUi DefaultHostUi() {
  HostUi ui{};
  ui.size = sizeof(HostUi);
  ui.messageBox = HeadlessMessageBox;
  ui.runModal = HeadlessModal;
  return ui;
}

}  // namespace vardek::platform
