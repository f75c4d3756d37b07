#pragma once

#include "host/DriverState.h"
#include "platform/EntryGuard.h"

namespace vardek {

// Runs an export's body; nothing may be thrown across the C boundary, so anything thrown
// (an allocation failure, an error thrown by a host callback) is reported to the user and
// becomes the export's failure value.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) noexcept {
  return platform::Guarded(HostState().hostWindow.load(), failure, body);
}

// The same for the other functions the host calls (menu functions, dialog slots, callbacks).
template <typename Body>
void GuardedCall(Body body) noexcept {
  platform::GuardedCall(HostState().hostWindow.load(), body);
}

}  // namespace vardek
