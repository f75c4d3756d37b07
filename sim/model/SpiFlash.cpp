#include "sim/model/SpiFlash.h"

#include <algorithm>

namespace vardek::sim {

SpiFlash::SpiFlash() : bytes_(kSize, kErased) {}

std::uint8_t SpiFlash::transfer(std::uint8_t command, std::uint32_t address, std::uint8_t data) {
  if (command == kReadStatus) return readStatus();
  if (busyReadsLeft_ > 0) return kErased;  // a busy flash ignores everything but read status
  switch (command) {
    case kWriteEnable: writeEnabled_ = !writeEnableNeverLatches_; break;
    case kWriteDisable: writeEnabled_ = false; break;
    case kChipErase:
      if (writeEnabled_) {
        std::ranges::fill(bytes_, kErased);
        startOperation(eraseBusyReads_);
      }
      break;
    case kPageProgram:
      if (writeEnabled_) {
        programByte(address, data);
        startOperation(programBusyReads_);
      }
      break;
    case kRead: return bytes_[wrap(address)];
    default: break;
  }
  return kErased;
}

std::uint8_t SpiFlash::status() const {
  return static_cast<std::uint8_t>((busyReadsLeft_ > 0 ? kBusy : 0) |
                                   (writeEnabled_ ? kWriteEnabled : 0));
}

void SpiFlash::startOperation(unsigned busyReads) {
  busyReadsLeft_ = busyReads;
  if (busyReadsLeft_ == 0) writeEnabled_ = false;
}

std::uint8_t SpiFlash::readStatus() {
  const std::uint8_t current = status();
  if (busyReadsLeft_ > 0 && --busyReadsLeft_ == 0) writeEnabled_ = false;
  return current;
}

void SpiFlash::eraseChip() { std::ranges::fill(bytes_, kErased); }

void SpiFlash::program(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) programByte(address++, byte);
}

void SpiFlash::programByte(std::uint32_t address, std::uint8_t data) {
  if (unprogrammable_ && wrap(*unprogrammable_) == wrap(address)) return;
  bytes_[wrap(address)] &= data;
}

void SpiFlash::read(std::uint32_t address, std::span<std::uint8_t> bytes) const {
  for (auto& byte : bytes) byte = bytes_[wrap(address++)];
}

void SpiFlash::load(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) {
    const bool worn = unprogrammable_ && wrap(*unprogrammable_) == wrap(address);
    bytes_[wrap(address++)] = worn ? kErased : byte;
  }
}

}  // namespace vardek::sim
