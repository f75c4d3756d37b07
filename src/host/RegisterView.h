#pragma once

#include <cstdint>

#include "vardek/host_interface.h"

namespace vardek {

inline constexpr std::uint32_t kRegisterViewGroups = 2;
inline constexpr std::uint32_t kRegisterViewItems = 22;

// RegisterRegisterView (Registers.h) hands these to the host.
// The host's callbacks of the register view. The top four bits of request select a snapshot
// (0x8), nothing (0x4) or the formatting of the item's value (any other).
void VARDEK_CALL GetRegisterValue(RegisterViewItem* item, std::uint32_t request);
// 1 when the change was made and written to the target.
std::uint32_t VARDEK_CALL SetRegisterValue(RegisterViewItem* item, const RegisterValue* value);

// The tables handed to the host; they stay in place while the driver is loaded.
const RegisterViewGroup* RegisterViewGroups();
RegisterViewItem* RegisterViewItems();
// The copy of the registers that the view shows and edits.
const RegisterRecord& RegisterViewSnapshot();

}  // namespace vardek
