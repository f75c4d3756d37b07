#pragma once

#include <cstdint>
#include <optional>

#include "vardek/host_interface.h"

namespace vardek {

// The host's breakpoint requests on the marks of the code attribute words. The target is
// not touched. An empty result means the address has no attribute word: the export answers
// without its tail.
std::optional<std::uint32_t> ServeBpInfo(std::uint32_t code, const std::uint32_t* address);
std::optional<HostBreakpoint*> ServeBreakFunc(std::uint32_t code, const std::uint32_t* address,
                                              HostBreakpoint* record);

inline constexpr std::uint32_t kNoAttributeWord = 0x80000000;

}  // namespace vardek
