#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vardek/host_interface.h"

namespace vardek::debug {

// Request words of the register view's value callback.
constexpr std::uint32_t kViewSnapshot = 0x80000000u;
constexpr std::uint32_t kViewFormat = 0;

// Takes a snapshot, has every item formatted and shows the named items by group, one group a
// line; a changed item carries a '*'.
std::string RenderRegisters(const RegisterViewDescriptor& view);
// The item whose name (without trailing blanks and " $") matches, regardless of case.
RegisterViewItem* FindRegister(const RegisterViewDescriptor& view, std::string_view name);
// Changes one register through the view; the error text when the driver refused.
std::optional<std::string> ChangeRegister(const RegisterViewDescriptor& view, std::string_view name,
                                          std::uint32_t value);
// The item's name as shown: "PC  $" becomes "PC".
std::string DisplayName(const RegisterViewItem& item);

}  // namespace vardek::debug
