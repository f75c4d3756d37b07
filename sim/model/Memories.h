#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vardek::sim {

// The chip's data memories. Code lives in the SPI flash (SpiFlash).
//   iram: 256 bytes; direct addresses 0x00-0x7F and indirect addresses 0x00-0xFF reach it.
//   sfr:  storage of the SFRs at direct addresses 0x80-0xFF, index = address - 0x80; registers
//         with side effects are reached through SfrBus, never directly.
//   xram: 64 KiB external data memory (MOVX).
struct Memories {
  static constexpr std::size_t kIramSize = 256;
  static constexpr std::size_t kSfrBase = 0x80;
  static constexpr std::size_t kXramSize = 0x10000;

  std::array<std::uint8_t, kIramSize> iram{};
  std::array<std::uint8_t, 0x100 - kSfrBase> sfr{};
  std::vector<std::uint8_t> xram = std::vector<std::uint8_t>(kXramSize);

  std::uint8_t& SfrAt(std::uint8_t address) { return sfr[address - kSfrBase]; }
  std::uint8_t SfrAt(std::uint8_t address) const { return sfr[address - kSfrBase]; }

  // Reset values of the SFR storage (SP 7, ports 0xFF, the rest 0). RAM keeps its contents.
  void ResetSfrs();
};

}  // namespace vardek::sim
