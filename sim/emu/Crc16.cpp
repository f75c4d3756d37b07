/*
 * Computes CRC-16/XMODEM over a byte span one byte at a time, using a 256-entry table built at
 * compile time.
 */
#include "sim/emu/Crc16.h"

#include <array>

namespace vardek::sim {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;

// Entry n is the register after n is shifted in as the high byte and eight bit steps run with no
// further input.
constexpr std::array<std::uint16_t, 256> MakeTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    auto crc = static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    }
    table[byte] = crc;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

std::uint16_t Crc16Xmodem(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const auto byte : bytes) {
    // The register's top byte XOR the input byte picks the entry that stands for those eight bit
    // steps.
    crc = static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ byte) & 0xFF]);
  }
  return crc;
}

}  // namespace vardek::sim
