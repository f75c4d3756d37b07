#include "host/MenuHandlers.h"

namespace vardek {
namespace {

template <typename Visit>
void ForEachSlot(Visit visit) {
  for (const MenuEntry* entry = MenuTable(); entry->kind != -1; ++entry) {
    if (entry->slot != nullptr) visit(*entry->slot);
  }
}

}  // namespace

MenuEntry* MenuTable() {
  // The entries arrive with the driver's dialogs.
  static MenuEntry table[] = {{-1, nullptr, nullptr, 0, 0, nullptr}};
  return table;
}

void VARDEK_CALL UpdateDialogs() {
  ForEachSlot([](DialogSlot& slot) {
    if (slot.update != nullptr) slot.update();
  });
}

void CloseDialogs() {
  ForEachSlot([](DialogSlot& slot) {
    if (slot.window != nullptr && slot.close != nullptr) slot.close(&slot);
  });
}

}  // namespace vardek
