#include "host/RunLoop.h"

#include <atomic>

#include "host/Breakpoints.h"
#include "host/DriverState.h"
#include "host/HostOutput.h"
#include "host/HeldLink.h"
#include "host/MemoryCache.h"
#include "host/Registers.h"
#include "link/CDebug.h"

namespace vardek {
namespace {

// Set while the run thread is inside the link's GoTarget, the one place where the link can
// take a stop.
std::atomic<bool> goInLink{false};

class GoInLink {
 public:
  GoInLink() { goInLink = true; }
  ~GoInLink() { goInLink = false; }
  GoInLink(const GoInLink&) = delete;
  GoInLink& operator=(const GoInLink&) = delete;
};

bool StopIsRequested() { return HostState().stopRequested.load() != 0; }

bool SteppingOnly() {
  const BreakpointStateRecord& state = BreakpointState();
  return state.condCount.load() != 0 || state.accessCount.load() != 0;
}

// The breakpoint that ends a go-till when no host breakpoint sits there; it is never linked
// into the host's list. Its enabled bit says whether it is in the target.
class GoTillRecord {
 public:
  explicit GoTillRecord(std::uint32_t address) {
    record_.flags = VARDEK_BP_EXECUTION;
    record_.address = address;
    record_.passCount = 1;
  }
  ~GoTillRecord() {
    // The record ends with the run: nothing may point at it afterwards.
    if (BreakpointState().tempBreakpoint == &record_) BreakpointState().tempBreakpoint = nullptr;
  }
  GoTillRecord(const GoTillRecord&) = delete;
  GoTillRecord& operator=(const GoTillRecord&) = delete;

  HostBreakpoint& record() { return record_; }
  bool installed() const { return (record_.flags & VARDEK_BP_ENABLED) != 0; }
  void MarkInstalled(bool installed) {
    record_.flags = installed ? VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED : VARDEK_BP_EXECUTION;
  }

 private:
  HostBreakpoint record_{};
};

}  // namespace

void PushStopToGo() {
  if (!goInLink.load()) return;
  if (const HeldLink link = HoldCurrentLink()) link->StopTarget();
}

int StepOnce() {
  const HeldLink link = HoldCurrentLink();
  if (!link) return 0;
  return link->StepTarget() != 0 ? 1 : 0;
}

void GoOnce() {
  if (const HeldLink link = HoldCurrentLink()) {
    const GoInLink marked;
    link->GoTarget();
  }
}

void RunLoop(std::uint32_t goTill) {
  BreakpointStateRecord& state = BreakpointState();
  HostStateRecord& host = HostState();
  state.tempBreakpoint = nullptr;
  if (StopIsRequested()) {
    host.stopRequested = 0;
    return;
  }
  if (SteppingOnly()) {
    HostPrint("Application does not run in real time because of conditional breakpoint(s) !\n");
  } else if (BreakpointAt(LastStopPC().load()) != 0) {
    StepOnce();  // off the breakpoint the target stands on
  }
  // Installed in both cases: the scan keeps the counts current for this run.
  if (InstallBreakpoints(1, goTill) == 0) {
    host.stopRequested = 0;
    return;
  }
  GoTillRecord goTillRecord(goTill);
  while (!StopIsRequested()) {
    if (BreakpointAt(goTill) != 0 || SteppingOnly()) {
      // A failed step would fail again at every pass: the run ends.
      if (StepOnce() == 0) break;
      if (TargetIsLost()) return;
      InvalidateAfterRun();
      // Read back after every step, so that a breakpoint reached by stepping ends the run.
      LastStopPC() = ReadStopPC();
      if (EvaluateStop(LastStopPC().load()) == kStopHere) break;
      if (BreakpointAt(LastStopPC().load()) != 0) continue;
    }
    if (SteppingOnly()) continue;
    goTillRecord.MarkInstalled(false);
    if (state.tempBreakpoint == nullptr && goTill != kNoGoTill) {
      state.tempBreakpoint = &goTillRecord.record();
      goTillRecord.MarkInstalled(true);
      if (ApplyBreakpoint(1, goTillRecord.record()) == 0) return;
    }
    {
      // One hold from before the go until its stop address is read, whatever the stop
      // thread does with the link meanwhile.
      [[maybe_unused]] const HeldLink held = HoldCurrentLink();
      GoOnce();
      if (goTillRecord.installed()) {
        ApplyBreakpoint(0, goTillRecord.record());
        state.tempBreakpoint = nullptr;
      }
      if (TargetIsLost()) return;
      LastStopPC() = ReadStopPC();
    }
    if (EvaluateStop(LastStopPC().load()) != kStopContinue) break;
  }
  InstallBreakpoints(0, goTill);
}

}  // namespace vardek
