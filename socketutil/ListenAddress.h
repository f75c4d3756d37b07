#pragma once

#include "socketutil/SocketSystem.h"

#include <optional>
#include <string>

namespace vardek::socketutil {

// The setting that opens the server beyond this machine.
inline constexpr const char* kListenSetting = "VARDEK_COSIM_LISTEN";

// The IPv4 address the server listens on: loopback unless the setting names another one.
// Nothing when the setting is not an IPv4 address; `error` says why.
std::optional<in_addr> ListenAddress(std::string& error);

}  // namespace vardek::socketutil
