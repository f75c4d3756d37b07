#pragma once

// The system's socket calls, for the portable socket code (platform/Sockets.cpp).
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace vardek::platform {

// Sockets need no start-up here.
inline bool SocketsReady() { return true; }

}  // namespace vardek::platform
