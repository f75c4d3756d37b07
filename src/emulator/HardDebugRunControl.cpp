// The emulator link's run control and its four hardware breakpoints.
#include "emulator/CHardDebug.h"
#include "emulator/EmulatorCommands.h"
#include "link/LinkEnvironment.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

constexpr int kStopPollMs = 10;

// Marks a go as in progress for as long as it runs.
class GoInProgress {
 public:
  explicit GoInProgress(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~GoInProgress() { flag_ = false; }
  GoInProgress(const GoInProgress&) = delete;
  GoInProgress& operator=(const GoInProgress&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

int CHardDebug::ReadBreakStatus(int& flag) {
  std::uint8_t status = 0;
  if (!ExchangeRead(CMD_BREAK_STATUS, 0, 1, &status)) return 0;
  flag = status == 1 ? 1 : 0;
  return 1;
}

int CHardDebug::QueryRunning() {
  std::uint8_t running = 0;
  return ExchangeRead(CMD_QUERY_RUN, 0, 1, &running) && running != 0 ? 1 : 0;
}

int CHardDebug::QueryStopped() {
  std::uint8_t running = 1;
  return ExchangeRead(CMD_QUERY_STOP, 0, 1, &running) && running == 0 ? 1 : 0;
}

int CHardDebug::SendRun() {
  if (!Exchange(CMD_RUN) || ReadBreakStatus(bpStopped) == 0) return 0;
  LogLine("-- Run\r\n");
  return 1;
}

int CHardDebug::SendStep() {
  if (!Exchange(CMD_STEP)) return 0;
  if (QueryRunning() != 0 && QueryStopped() == 0) return 0;
  if (ReadBreakStatus(bpStopped) == 0) return 0;
  LogLine("-- Step OK.\r\n");
  return 1;
}

int CHardDebug::WaitBreakpoint() {
  LogLine("-- WaitBp...\r\n");
  // A stop that came since the go began is still pending here and ends the wait at once.
  // The polls follow each other without a pause: a halt is seen within one poll of two
  // exchanges (4 ms at 115200 bit/s, 0.5 ms at 921600), and a pause would add half its
  // length to every stop, where the stop's own exchanges leave no room for it at 921600.
  // The waiting thread sleeps on the line meanwhile and uses a few percent of a processor.
  for (;;) {
    int status = 0;
    if (ReadBreakStatus(status) == 0) return 0;
    QueryRunning();
    if (status == 1) {
      stopRequest = 0;
      bpStopped = 1;
      return 1;
    }
    if (stopRequest.load() != 0) {
      const int stopped = SendStop();
      stopRequest = 0;
      return stopped;
    }
  }
}

int CHardDebug::GoTarget() {
  // A stop request belongs to the go it was made during: an old one is forgotten now,
  // before the run command goes out, and never later.
  stopRequest = 0;
  const GoInProgress going(goActive_);
  CDebug::GoTarget();
  if (SendRun() == 0) {
    // A run command whose answer was damaged may have started the target all the same; left
    // running, every later read would be refused as a circuit failure and lose the session.
    if (LinkEnvironment().targetLost.load() == 0) SendStop();
    return 0;
  }
  if (bpStopped == 1) return 1;  // already standing on a breakpoint
  return WaitBreakpoint();
}

int CHardDebug::StopTarget() {
  CDebug::StopTarget();
  // Without a go in progress there is nothing to stop, and nobody would take the request.
  if (!goActive_.load()) {
    platform::Sleep(kStopPollMs);
    return 1;
  }
  stopRequest = 1;
  // The halt is sent by the thread waiting in GoTarget; should that go end first (on a
  // breakpoint or a failure), the request is dropped instead of waited for.
  while (stopRequest.load() != 0 && goActive_.load()) platform::Sleep(kStopPollMs);
  stopRequest = 0;
  platform::Sleep(kStopPollMs);
  return 1;
}

int CHardDebug::StepTarget() {
  CDebug::StepTarget();
  return SendStep();
}

int CHardDebug::GetStopAddress() {
  const int atBreakpoint = bpStopped;
  LinkEnvironment().stoppedAtBreakpoint = atBreakpoint;
  int pc = 0;
  if (ReadPC(pc) == 0) return 0;
  stopAddress = pc & 0xFFFFFF;
  if (atBreakpoint != 0) {
    pendingPC = stopAddress;
    if (ReadCodeByte(stopAddress, pendingCode) == 0) return 0;
  } else {
    pendingPC = -1;
    pendingCode = -1;
  }
  return CDebug::GetStopAddress();
}

int CHardDebug::SetBreakSlot(int slot, int address) {
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(address >> 8),
                           static_cast<std::uint8_t>(address)};
  return Exchange(CMD_SET_BREAK, slot, 2, bytes) ? 1 : 0;
}

int CHardDebug::ClearBreaks() { return Exchange(CMD_CLEAR_BREAKS) ? 1 : 0; }

int CHardDebug::SetBreakpoint(int address, int& replacedCode) {
  CDebug::SetBreakpoint(address, replacedCode);
  if (DriverSettings().bUseFlash.load() == 0) return 0;
  int slot = 0;
  while (slot < kBreakpointSlots && bpSlots[static_cast<std::size_t>(slot)] != kFreeSlot) ++slot;
  if (slot == kBreakpointSlots) {
    platform::ShowMessageBox(nullptr, "warring! SetBp too much number !", nullptr, VARDEK_MB_OK);
    return 0;
  }
  if (SetBreakSlot(slot, address) == 0) {
    platform::ShowMessageBox(nullptr, "SetBp error", nullptr, VARDEK_MB_OK);
    return 0;
  }
  bpSlots[static_cast<std::size_t>(slot)] = address;
  bpMask |= 1 << slot;
  return 1;
}

int CHardDebug::DeleteBreakpoint(int address) {
  CDebug::DeleteBreakpoint(address);
  for (int slot = 0; slot < kBreakpointSlots; ++slot) {
    if (bpSlots[static_cast<std::size_t>(slot)] != address) continue;
    bpSlots[static_cast<std::size_t>(slot)] = kFreeSlot;
    bpMask &= ~(1 << slot);
    // The emulator can only clear all slots at once: while others are in use the deleted
    // one stays armed there.
    if ((bpMask & 0x0F) != 0) return 1;
  }
  bpMask = 0;
  return ClearBreaks();
}

}  // namespace vardek
