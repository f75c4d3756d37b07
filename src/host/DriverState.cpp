/*
 * Holds the driver-wide HostStateRecord as a function-local static, and the refusal tests the
 * exports run first. Memory or register access is refused while the target runs without the
 * matching capability bit, or once LinkEnvironment marks the target lost. ResetDriverForTests
 * returns every driver-wide record, cache and link slot to its load-time state.
 */
#include "host/DriverState.h"

#include "host/Breakpoints.h"
#include "host/LinkHandling.h"
#include "host/MemoryCache.h"
#include "host/MenuHandlers.h"
#include "host/Registers.h"
#include "host/RequestGate.h"
#include "host/TestHooks.h"
#include "link/LinkEnvironment.h"
#include "link/RomCache.h"
#include "settings/DriverSettings.h"

namespace vardek {

// Stores zero or null into each field, the same values the record holds when the library loads.
void HostStateRecord::Reset() {
  currentLink = nullptr;
  downloadActive = 0;
  capabilityBits = 0;
  running = 0;
  stopRequested = 0;
  registersValid = 0;
  historyCount = 0;
  hostWindow = nullptr;
  hostMessage = 0;
  activeDialogVar = nullptr;
  breakpointListVar = nullptr;
  hostPCVar = nullptr;
}

HostStateRecord& HostState() {
  static HostStateRecord state;
  return state;
}

bool TargetIsLost() { return LinkEnvironment().targetLost.load() != 0; }

// Example: with running 1 and capabilityBits 0 the access is refused; with running 1 and bit 0x01
// set it is allowed unless the target is lost.
bool MemoryAccessRefused() {
  const HostStateRecord& s = HostState();
  return (s.running.load() != 0 && (s.capabilityBits.load() & kCapMemoryWhileRunning) == 0) ||
         TargetIsLost();
}

bool RegisterAccessRefused() {
  const HostStateRecord& s = HostState();
  return (s.running.load() != 0 && (s.capabilityBits.load() & kCapRegistersWhileRunning) == 0) ||
         TargetIsLost();
}

// SetLinksForTests with two nulls restores the default link maker and the static emulator link
// before the records are zeroed.
void ResetDriverForTests() {
  ResetMenuForTests();
  ForgetLinkForTests();
  SetLinksForTests(nullptr, nullptr);
  HostState().Reset();
  LinkEnvironment().Reset();
  DriverSettings().Reset();
  RomCache().Clear();
  BreakpointState().Reset();
  FreeCachePages();
  ResetRegistersForTests();
  ResetRequestGateForTests();
}

}  // namespace vardek
