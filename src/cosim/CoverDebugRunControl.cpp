// The co-simulation link: reset, step, go with the wait for a breakpoint, stop, the stop
// address and software breakpoints.
#include <utility>

#include "cosim/CCoverDebug.h"
#include "cosim/TargetAddress.h"
#include "link/LinkEnvironment.h"
#include "link/TextFormat.h"
#include "platform/Clock.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

constexpr std::uint32_t kStopPollMs = 10;

bool FlashInUse() { return DriverSettings().bUseFlash.load() != 0; }
unsigned AsHex(int value) { return static_cast<unsigned>(value); }

std::atomic<std::int32_t>& StoppedAtBreakpoint() { return LinkEnvironment().stoppedAtBreakpoint; }

// Marks a go in progress for as long as it lasts.
class GoInProgress {
 public:
  explicit GoInProgress(std::atomic<bool>& active) : active_(active) { active_ = true; }
  ~GoInProgress() { active_ = false; }
  GoInProgress(const GoInProgress&) = delete;
  GoInProgress& operator=(const GoInProgress&) = delete;

 private:
  std::atomic<bool>& active_;
};

}  // namespace

int CCoverDebug::ResetTarget(int mode) {
  if (IsDisconnected() != 0) return 0;
  CDebug::ResetTarget(mode);
  pendingPC = -1;
  pendingCode = -1;
  for (const char* command : {"RESET", "RESET", "STOP"}) {
    if (SendCommand(command, 0, 0) == 0) return 0;
  }
  return 1;
}

int CCoverDebug::SendWithCode(bool run) {
  if (pendingPC != -1) {
    const std::string text = FormatText(
        run ? "Run with code: PC=%0xH,Code=%0xH\r\n" : "Step with code: PC=%0xH,Code=%0xH\r\n",
        AsHex(pendingPC), AsHex(pendingCode));
    ShowMessage(text);
    StoppedAtBreakpoint() = 0;
    // On failure the pending values stay for the next attempt.
    if (SendCommand(run ? "RUN_WITH_CODE" : "STEP_WITH_CODE", pendingPC, pendingCode) == 0)
      return 0;
    pendingPC = -1;
    pendingCode = -1;
    LogLine(text + "\r\n");
    return 1;
  }
  ShowMessage(run ? "Run\r\n" : "Step\r\n");
  if (SendCommand(run ? "RUN" : "STEP", 0, 0) == 0) return 0;
  LogLine(run ? "   Run\r\n" : "   Step OK.\r\n");
  return 1;
}

int CCoverDebug::SendStep() { return SendWithCode(false); }

int CCoverDebug::SendRun() { return SendWithCode(true); }

int CCoverDebug::StepTarget() {
  CDebug::StepTarget();
  return SendStep();
}

int CCoverDebug::GoTarget() {
  if (IsDisconnected() != 0) return 0;
  CDebug::GoTarget();
  // A stop from before this go is stale; one that comes from here on, even while the run
  // command is still in its handshake, is carried into the wait.
  stopRequest = 0;
  const GoInProgress going(goActive_);
  if (!steppedBreakpoints_.empty()) return StepToBreakpoint();
  if (SendRun() == 0) return 0;
  if (bpStopped != 0) return 1;
  return WaitBreakpoint();
}

int CCoverDebug::WaitBreakpoint() {
  LogLine("   WaitBp...\r\n");
  const std::optional<int> code = commandNames.Find("WAITBP");
  if (!code) return 0;
  for (;;) {
    // Goes on from the state the run command left, which is Idle.
    const StepResult result = HandshakeStep(*code, 0, 0);
    if (result == StepResult::kDone) {
      stopRequest = 0;
      StoppedAtBreakpoint() = bpStopped;
      return 1;
    }
    if (result == StepResult::kError) {
      stopRequest = 0;
      ShowMessage("WaitBp  Error!\r\n");
      return 0;
    }
    if (stopRequest.load() != 0) {
      const int stopped = SendStop();
      stopRequest = 0;
      return stopped;
    }
  }
}

int CCoverDebug::SendStop() { return SendCommand("STOP", 0, 0); }

int CCoverDebug::StepToBreakpoint() {
  if (!std::exchange(steppingShown_, true))
    ShowMessage("Breakpoints in flash: the target is stepped to them, not run in real time.\r\n");
  LogLine("   Step to breakpoint...\r\n");
  for (;;) {
    // Only the first step may have to execute a byte that a breakpoint instruction hides.
    const int stepped = pendingPC != -1 ? SendStep() : SendCommand("STEP", 0, 0);
    int pcl = 0;
    int pch = 0;
    if (stepped == 0 || (bpStopped == 0 && (ReadPCL(pcl) == 0 || ReadPCH(pch) == 0))) {
      stopRequest = 0;
      return 0;
    }
    // The program's own breakpoint instruction stops it as a run would, one past it.
    StoppedAtBreakpoint() = bpStopped;
    const int pc = ((pch & 0xFF) << 8) | (pcl & 0xFF);
    if (bpStopped != 0 || steppedBreakpoints_.contains(pc) || stopRequest.load() != 0) {
      stopRequest = 0;
      return 1;
    }
  }
}

int CCoverDebug::StopTarget() {
  CDebug::StopTarget();
  stopRequest = 1;
  // Waits only while a go runs: without one nothing would ever act on the request. A request
  // left behind is dropped by the next go.
  while (stopRequest.load() != 0 && goActive_.load()) platform::Sleep(kStopPollMs);
  return 1;
}

int CCoverDebug::GetStopAddress() {
  int pcl = 0;
  for (int i = 0; i < 4; ++i) {
    if (ReadPCL(pcl) == 0) return 0;
  }
  int pch = 0;
  if (ReadPCH(pch) == 0) return 0;
  const bool atBreakpoint = StoppedAtBreakpoint().load() != 0;
  int pc = (pch << 8) | (pcl & 0xFF);
  if (atBreakpoint) pc -= 1;
  pc &= 0xFFFF;
  stopAddress = pc;
  if (atBreakpoint) {
    pendingPC = pc;
    // Where we planted the breakpoint, memory holds the breakpoint instruction: resume with
    // the byte it replaced.
    if (const auto planted = breakpoints.find(pc); planted != breakpoints.end()) {
      pendingCode = planted->second;
    } else {
      int code = 0;
      if (ReadCodeByte(pc, code) == 0) return 0;
      pendingCode = code;
    }
  } else {
    pendingPC = -1;
    pendingCode = -1;
  }
  return CDebug::GetStopAddress();
}

int CCoverDebug::SetBreakpoint(int address, int& replacedCode) {
  CDebug::SetBreakpoint(address, replacedCode);
  address = CodeAddress(address);
  if (FlashInUse()) {
    // Flash takes no breakpoint instruction without an erase of the whole chip: the go steps
    // to the breakpoint instead of leaving it set but never hit.
    steppedBreakpoints_.insert(address);
    return 1;
  }
  // Planting twice would save the breakpoint instruction as the replaced byte.
  if (const auto planted = breakpoints.find(address); planted != breakpoints.end()) {
    replacedCode = planted->second;
    return 1;
  }
  const std::optional<int> bpt = commandNames.Find("BPT");
  if (!bpt) return 0;
  int saved = 0;
  if (ReadCodeByte(address, saved) == 0) return 0;
  replacedCode = saved;
  if (WriteCodeByte(address, *bpt) == 0) return 0;
  breakpoints[address] = saved;
  return 1;
}

int CCoverDebug::DeleteBreakpoint(int address) {
  CDebug::DeleteBreakpoint(address);
  address = CodeAddress(address);
  // Wherever it was set, whatever the setting says now.
  if (steppedBreakpoints_.erase(address) != 0) return 1;
  const auto planted = breakpoints.find(address);
  if (planted == breakpoints.end()) return 0;
  if (WriteCodeByte(address, planted->second) == 0) return 0;
  breakpoints.erase(planted);
  return 1;
}

}  // namespace vardek
