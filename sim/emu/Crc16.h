#pragma once

#include <cstdint>
#include <span>

namespace vardek::sim {

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, MSB first, no reflection, no final XOR.
// Both frame directions end with it, high byte first.
std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes);

}  // namespace vardek::sim
