/*
 * Supplies the connect address from a build-time macro; building without that macro stops with an
 * error.
 */
#include "emulator/ConnectAddress.h"

#ifndef VARDEK_CONNECT_ADDRESS
#error "VARDEK_CONNECT_ADDRESS names the deliverable's connect address"
#endif

namespace vardek {

std::uint32_t DeliverableConnectAddress() { return VARDEK_CONNECT_ADDRESS; }

}  // namespace vardek
