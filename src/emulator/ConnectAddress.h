#pragma once

#include <cstdint>

namespace vardek {

// The address field of the emulator's connect command: the one value in which the two
// deliverables differ (0x10000000 for 5 V targets, 0 for 3.3 V targets). Each deliverable
// links its own definition.
std::uint32_t DeliverableConnectAddress();

inline constexpr std::uint32_t kConnectAddress5V = 0x10000000;
inline constexpr std::uint32_t kConnectAddress3V3 = 0;

}  // namespace vardek
