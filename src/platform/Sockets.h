#pragma once

#include <string>
#include <vector>

namespace vardek::platform {

// Shuts a socket down in both directions and closes it. Does nothing for a negative handle.
void ShutDownAndClose(int handle);

// This machine's host name; empty when it cannot be read.
std::string LocalHostName();

// The dotted IPv4 addresses the name resolves to, in the resolver's order; empty when the
// lookup fails.
std::vector<std::string> IPv4AddressesOf(const std::string& hostName);

}  // namespace vardek::platform
