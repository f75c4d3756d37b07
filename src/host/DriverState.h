#pragma once

#include <atomic>
#include <cstdint>

#include "vardek/host_interface.h"

namespace vardek {

class CDebug;

// Driver-wide state of the host interface, all zero when the library is loaded. The flags
// that the run thread and the stop thread share are atomics with relaxed order. The lost-
// target flags, the host callback and the project record live in LinkEnvironment, which
// the links share.
struct HostStateRecord {
  std::atomic<CDebug*> currentLink{nullptr};
  std::atomic<std::uint8_t> downloadActive{0};
  std::atomic<std::uint32_t> capabilityBits{0};
  std::atomic<std::uint8_t> running{0};
  std::atomic<std::uint8_t> stopRequested{0};
  std::atomic<std::uint8_t> registersValid{0};
  std::atomic<std::int32_t> historyCount{0};

  // Handles the host hands over with requests of group 0x300.
  std::atomic<void*> hostWindow{nullptr};
  std::atomic<std::uint32_t> hostMessage{0};
  std::atomic<void**> activeDialogVar{nullptr};
  std::atomic<HostBreakpoint**> breakpointListVar{nullptr};
  std::atomic<std::uint32_t*> hostPCVar{nullptr};

  void Reset();
};

HostStateRecord& HostState();

// Capability bits: features offered while the target runs. Nothing sets them.
inline constexpr std::uint32_t kCapMemoryWhileRunning = 0x01;
inline constexpr std::uint32_t kCapRegistersWhileRunning = 0x02;
inline constexpr std::uint32_t kCapAllBits = 0x7F;

// Refusal tests at the entry of the exports.
bool TargetIsLost();
bool MemoryAccessRefused();
bool RegisterAccessRefused();

}  // namespace vardek
