#pragma once

#include "vardek/host_interface.h"

namespace vardek::platform {

// The user interface the driver uses until a host installs its own: the system's own where
// there is one, a headless one otherwise.
HostUi DefaultHostUi();

}  // namespace vardek::platform
