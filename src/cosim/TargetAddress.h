#pragma once

namespace vardek {

// The host encodes its space in the top byte of an address; the peer knows only the target's
// addresses. Each operation keeps the bits of its space's width, so nothing tagged goes on the
// wire and the link's own records (breakpoints, ROM cache) use the address the PC reports.
constexpr int InternalAddress(int address) { return address & 0xFF; }
constexpr int ExternalAddress(int address) { return address & 0xFFFF; }
constexpr int CodeAddress(int address) { return address & 0xFFFF; }

}  // namespace vardek
