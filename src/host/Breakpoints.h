#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "vardek/host_interface.h"

namespace vardek {

// What the last scan of the host's list found and what is installed in the target.
struct BreakpointStateRecord {
  std::atomic<std::int32_t> condCount{0};
  std::atomic<std::int32_t> accessCount{0};
  int installLevel = 0;
  // The addresses set in the target by the installation, taken out again by the removal even
  // when the host's list changed meanwhile. Only the run thread uses them.
  std::vector<std::uint32_t> installed;
  // The breakpoint that ends a go-till; valid only during one RunLoop.
  HostBreakpoint* tempBreakpoint = nullptr;

  void Reset();
};

BreakpointStateRecord& BreakpointState();

inline int KindOf(const HostBreakpoint& record) {
  return static_cast<int>(record.flags & VARDEK_BP_KIND_MASK);
}
inline bool IsEnabled(const HostBreakpoint& record) {
  return (record.flags & VARDEK_BP_ENABLED) != 0;
}
inline bool IsEnabledExecution(const HostBreakpoint& record) {
  return IsEnabled(record) && KindOf(record) == VARDEK_BP_EXECUTION;
}

// The first record of the host's list, read afresh from the host's variable; null when the
// host gave no list.
HostBreakpoint* FirstHostBreakpoint();

template <typename Visit>
void ForEachHostBreakpoint(Visit visit) {
  for (HostBreakpoint* record = FirstHostBreakpoint(); record != nullptr; record = record->next)
    visit(*record);
}

// Sets (set 1) or deletes (set 0) the record's breakpoint in the target. 1 success, 0 failure;
// a breakpoint that cannot be set beeps and tells the host why.
int ApplyBreakpoint(int set, const HostBreakpoint& record);
// 1 when an enabled execution breakpoint of the host sits at the address.
int BreakpointAt(std::uint32_t address);
// Installs (set 1) the enabled execution breakpoints, or removes (set 0) those installed;
// goTill names the go-till address (0xFFFFFFFF for none). 1 success, 0 when one could not be
// set, and then none is left installed.
int InstallBreakpoints(int set, std::uint32_t goTill);
// Forgets the installation without asking the target (it is lost).
void ForgetInstalledBreakpoints();

inline constexpr int kStopContinue = 0;
inline constexpr int kStopHere = 1;
inline constexpr int kStopNoBreakpoint = 2;
// What the breakpoint at pc asks for: continue (pass count or command), stop, or no breakpoint.
int EvaluateStop(std::uint32_t pc);

}  // namespace vardek
