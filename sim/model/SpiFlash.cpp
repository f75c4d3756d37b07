/*
 * Keeps the 64 KiB flash array and answers one SPI command per Transfer. A write-enable latch
 * gates erase and program, and a busy countdown advances only on read-status commands. The
 * Program, Read, Load and EraseChip paths skip both the latch and the countdown.
 */
#include "sim/model/SpiFlash.h"

#include <algorithm>

namespace vardek::sim {

SpiFlash::SpiFlash() : bytes_(kSize, kErased) {}

std::uint8_t SpiFlash::Transfer(std::uint8_t command, std::uint32_t address, std::uint8_t data) {
  // Read-status is handled first, so it still answers while the flash is busy.
  if (command == kReadStatus) return ReadStatus();
  if (busyReadsLeft_ > 0) return kErased;  // a busy flash ignores everything but read status
  switch (command) {
    case kWriteEnable: writeEnabled_ = !writeEnableNeverLatches_; break;
    case kWriteDisable: writeEnabled_ = false; break;
    case kChipErase:
      if (writeEnabled_) {
        std::ranges::fill(bytes_, kErased);
        StartOperation(eraseBusyReads_);
      }
      break;
    case kPageProgram:
      if (writeEnabled_) {
        ProgramByte(address, data);
        StartOperation(programBusyReads_);
      }
      break;
    case kRead: return bytes_[Wrap(address)];
    default: break;
  }
  return kErased;
}

std::uint8_t SpiFlash::Status() const {
  return static_cast<std::uint8_t>((busyReadsLeft_ > 0 ? kBusy : 0) |
                                   (writeEnabled_ ? kWriteEnabled : 0));
}

void SpiFlash::StartOperation(unsigned busyReads) {
  busyReadsLeft_ = busyReads;
  // With zero busy reads, the operation completes at once and the latch clears.
  if (busyReadsLeft_ == 0) writeEnabled_ = false;
}

std::uint8_t SpiFlash::ReadStatus() {
  const std::uint8_t current = Status();
  // Returns the status before counting down: with two program busy reads, two read-status commands
  // report busy, and the second one also clears the latch.
  if (busyReadsLeft_ > 0 && --busyReadsLeft_ == 0) writeEnabled_ = false;
  return current;
}

void SpiFlash::EraseChip() { std::ranges::fill(bytes_, kErased); }

void SpiFlash::Program(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) ProgramByte(address++, byte);
}

void SpiFlash::ProgramByte(std::uint32_t address, std::uint8_t data) {
  if (unprogrammable_ && Wrap(*unprogrammable_) == Wrap(address)) return;
  // ANDing means programming can only clear bits: 0xF0 written onto 0x3C leaves 0x30.
  bytes_[Wrap(address)] &= data;
}

void SpiFlash::Read(std::uint32_t address, std::span<std::uint8_t> bytes) const {
  for (auto& byte : bytes) byte = bytes_[Wrap(address++)];
}

void SpiFlash::Load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) {
    const bool worn = unprogrammable_ && Wrap(*unprogrammable_) == Wrap(address);
    // Overwrites instead of ANDing, except at the worn cell.
    bytes_[Wrap(address++)] = worn ? kErased : byte;
  }
}

}  // namespace vardek::sim
