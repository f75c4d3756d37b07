#pragma once

// The system's socket calls, for the portable socket code (platform/Sockets.cpp).
#include <winsock2.h>
#include <ws2tcpip.h>

namespace vardek::platform {

// Winsock is started once per process before the first call; it stays up until exit. False
// when it cannot be started.
bool SocketsReady();

}  // namespace vardek::platform
