#pragma once

#include <atomic>
#include <cstdint>

#include "vardek/host_interface.h"

namespace vardek {

// What the host interface shares with the target links: the host's callback and project
// record, and the flags through which a link reports a lost target. Flags that two host
// threads share are atomics with relaxed order.
struct LinkEnvironmentRecord {
  std::atomic<HostCallback> hostCallback{nullptr};
  std::atomic<EnumRecord*> enumRecord{nullptr};
  std::atomic<std::uint8_t> targetLost{0};
  std::atomic<std::uint8_t> lostMessageShown{0};
  // 1 when the last wait ended on a breakpoint.
  std::atomic<std::int32_t> stoppedAtBreakpoint{0};

  void Reset();
};

LinkEnvironmentRecord& LinkEnvironment();

// Host callback 8: one line in the host's output. Does nothing before the host gave its
// callback.
void PrintHostLine(const char* text);

}  // namespace vardek
