#pragma once

#include "platform/DefaultHostUi.h"
#include "platform/HostUi.h"

namespace vardek::test {

// Message boxes to standard error, dialogs cancelled: what a test without a screen needs. On
// POSIX that is the driver's default; on Windows the default is the system's own windows.
inline void InstallHeadlessUi() {
  static const HostUi ui = platform::HeadlessHostUi();
  platform::InstallHostUi(&ui);
}

}  // namespace vardek::test
