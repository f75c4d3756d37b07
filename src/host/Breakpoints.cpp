/*
 * Keeps the target's hardware breakpoints in step with the host's linked breakpoint list.
 * InstallBreakpoints counts the conditional and access breakpoints, then sets each enabled
 * execution breakpoint through the held link. It records every address in installed, so that
 * removal deletes exactly those. ForgetInstalledBreakpoints drops that record without asking the
 * target. EvaluateStop decides at each stop whether to halt, run the record's command or count
 * down its pass count.
 */
#include "host/Breakpoints.h"

#include "host/DriverState.h"
#include "host/HostOutput.h"
#include "host/HeldLink.h"
#include "link/CDebug.h"
#include "link/LinkEnvironment.h"
#include "platform/HostUi.h"

namespace vardek {
namespace {

constexpr std::uint32_t kDefaultBeep = VARDEK_MB_OK;  // the default system sound

HostBreakpoint* FirstEnabledExecutionAt(std::uint32_t address) {
  for (HostBreakpoint* record = FirstHostBreakpoint(); record != nullptr; record = record->next) {
    if (IsEnabledExecution(*record) && record->address == address) return record;
  }
  return nullptr;
}

// With no callback registered, the command is dropped.
void RunHostCommand(const char* command) {
  if (const HostCallback callback = LinkEnvironment().hostCallback.load())
    callback(VARDEK_CB_COMMAND, reinterpret_cast<std::uintptr_t>(command));
}

// Takes out what the installation set, in the order it was set.
void RemoveInstalled(BreakpointStateRecord& state) {
  // Deletes by stored address through ApplyBreakpoint with set 0, never through the host's
  // records; deletion failures are ignored.
  for (const std::uint32_t address : state.installed) {
    HostBreakpoint record{};
    record.address = address;
    ApplyBreakpoint(0, record);
  }
  state.installed.clear();
}

}  // namespace

void BreakpointStateRecord::Reset() {
  condCount = 0;
  accessCount = 0;
  installLevel = 0;
  installed.clear();
  tempBreakpoint = nullptr;
}

BreakpointStateRecord& BreakpointState() {
  static BreakpointStateRecord state;
  return state;
}

HostBreakpoint* FirstHostBreakpoint() {
  HostBreakpoint** head = HostState().breakpointListVar.load();
  return head != nullptr ? *head : nullptr;
}

int ApplyBreakpoint(int set, const HostBreakpoint& record) {
  // The link is held for this call only; without a link, the result is 0.
  const HeldLink link = HoldCurrentLink();
  if (!link) return 0;
  const int address = static_cast<int>(record.address);
  if (set == 0) return link->DeleteBreakpoint(address) != 0 ? 1 : 0;
  int replacedCode = 0;
  // replacedCode is not used after the call.
  if (link->SetBreakpoint(address, replacedCode) != 0) return 1;
  platform::Beep(kDefaultBeep);
  HostPrint("*** AGDI-Error: can't setup break at 0x%08X\n", record.address);
  return 0;
}

int BreakpointAt(std::uint32_t address) {
  return FirstEnabledExecutionAt(address) != nullptr ? 1 : 0;
}

int InstallBreakpoints(int set, std::uint32_t goTill) {
  BreakpointStateRecord& state = BreakpointState();
  int conditional = 0;
  int access = 0;
  ForEachHostBreakpoint([&](const HostBreakpoint& record) {
    if (!IsEnabled(record)) return;
    conditional += KindOf(record) == VARDEK_BP_CONDITIONAL ? 1 : 0;
    access += KindOf(record) == VARDEK_BP_ACCESS ? 1 : 0;
  });
  state.condCount = conditional;
  state.accessCount = access;
  // The counts are refreshed even when the level is unchanged. A second install with set 1 returns
  // 1 without setting anything again.
  if (state.installLevel == set) return 1;
  state.installLevel = set;
  if (set == 0) {
    RemoveInstalled(state);
    return 1;
  }
  // With conditional or access breakpoints the run single-steps; nothing goes into the target.
  if (conditional != 0 || access != 0) return 1;
  for (HostBreakpoint* record = FirstHostBreakpoint(); record != nullptr; record = record->next) {
    if (!IsEnabledExecution(*record)) continue;
    if (record->address == goTill) state.tempBreakpoint = record;
    if (ApplyBreakpoint(1, *record) != 0) {
      state.installed.push_back(record->address);
      continue;
    }
    // Nothing stays half installed: the next go must install them all again instead of
    // taking the level for done and running past them.
    RemoveInstalled(state);
    state.installLevel = 0;
    return 0;
  }
  return 1;
}

void ForgetInstalledBreakpoints() {
  BreakpointStateRecord& state = BreakpointState();
  state.installLevel = 0;
  state.installed.clear();
}

int EvaluateStop(std::uint32_t pc) {
  HostBreakpoint* record = FirstEnabledExecutionAt(pc);
  if (record == nullptr) return kStopNoBreakpoint;
  // A pass count of 1 stops here; larger counts go down one per hit. A count of 3 continues at the
  // first two hits (3 to 2, then 2 to 1) and stops at the third.
  if (record->passCount == 1) {
    if (record->command == nullptr) return kStopHere;
    RunHostCommand(record->command);  // the count stays 1: the command runs at every hit
    return kStopContinue;
  }
  --record->passCount;
  return kStopContinue;
}

}  // namespace vardek
