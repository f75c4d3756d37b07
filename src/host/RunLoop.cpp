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

HostBreakpoint GoTillRecord(std::uint32_t address) {
  HostBreakpoint record{};
  record.flags = VARDEK_BP_EXECUTION;
  record.address = address;
  record.passCount = 1;
  return record;
}

// The breakpoints of one run in the target: the host's enabled execution breakpoints and,
// for a go-till without a host breakpoint at its address, the run's own, which is never
// linked into the host's list. All of them go in or none does, and whatever went in comes
// out again when the run ends, whichever way it ends.
class RunBreakpoints {
 public:
  explicit RunBreakpoints(std::uint32_t goTill) : goTill_(goTill), own_(GoTillRecord(goTill)) {}
  ~RunBreakpoints() { Remove(); }
  RunBreakpoints(const RunBreakpoints&) = delete;
  RunBreakpoints& operator=(const RunBreakpoints&) = delete;

  bool Install() {
    // A host breakpoint that cannot be set takes the others out again itself.
    if (InstallBreakpoints(1, goTill_) == 0) return false;
    BreakpointStateRecord& state = BreakpointState();
    if (goTill_ == kNoGoTill || state.tempBreakpoint != nullptr || SteppingOnly()) return true;
    state.tempBreakpoint = &own_;
    if (ApplyBreakpoint(1, own_) != 0) {
      own_.flags |= VARDEK_BP_ENABLED;
      return true;
    }
    Remove();
    return false;
  }

  // A lost target is not asked: the next link starts from free slots.
  void Remove() {
    BreakpointStateRecord& state = BreakpointState();
    const bool lost = TargetIsLost();
    if (IsEnabled(own_) && !lost) ApplyBreakpoint(0, own_);
    own_.flags &= ~VARDEK_BP_ENABLED;
    if (state.tempBreakpoint == &own_) state.tempBreakpoint = nullptr;
    if (lost)
      ForgetInstalledBreakpoints();
    else
      InstallBreakpoints(0, goTill_);
  }

 private:
  const std::uint32_t goTill_;
  HostBreakpoint own_;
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
  // The counts of the scan before this run decide the warning and the step off.
  const bool steppedBefore = SteppingOnly();
  if (steppedBefore)
    HostPrint("Application does not run in real time because of conditional breakpoint(s) !\n");
  RunBreakpoints breakpoints(goTill);
  if (!breakpoints.Install()) {
    host.stopRequested = 0;
    return;
  }
  if (!steppedBefore && BreakpointAt(LastStopPC().load()) != 0) {
    // Off the breakpoint the target stands on, with no breakpoint in the target while it
    // steps; it moves only now that all of them are known to go in.
    breakpoints.Remove();
    StepOnce();
    if (TargetIsLost() || !breakpoints.Install()) return;
  }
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
    {
      // One hold from before the go until its stop address is read, whatever the stop
      // thread does with the link meanwhile.
      [[maybe_unused]] const HeldLink held = HoldCurrentLink();
      GoOnce();
      if (TargetIsLost()) return;
      LastStopPC() = ReadStopPC();
    }
    if (EvaluateStop(LastStopPC().load()) != kStopContinue) break;
  }
}

}  // namespace vardek
