/*
 * Keeps the one process-wide record shared with the links, and passes output lines to the host
 * once it has given a callback.
 */
#include "link/LinkEnvironment.h"

namespace vardek {

void LinkEnvironmentRecord::Reset() {
  hostCallback = nullptr;
  enumRecord = nullptr;
  targetLost = 0;
  lostMessageShown = 0;
  stoppedAtBreakpoint = 0;
}

LinkEnvironmentRecord& LinkEnvironment() {
  static LinkEnvironmentRecord environment;
  return environment;
}

void PrintHostLine(const char* text) {
  // The pointer is loaded once, so the check and the call use the same value.
  if (const HostCallback callback = LinkEnvironment().hostCallback.load(); callback != nullptr)
    callback(VARDEK_CB_OUTPUT_LINE, reinterpret_cast<uintptr_t>(text));
}

}  // namespace vardek
