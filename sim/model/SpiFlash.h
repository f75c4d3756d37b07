#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vardek::sim {

// The SPI NOR flash that holds the chip's program: 64 KiB, 24-bit addresses wrap at the size.
// Commands arrive one controller transfer at a time (transfer()). Erase and program take effect at
// once but the flash then reports busy for a configurable number of read-status commands, during
// which it ignores every other command; the write-enable latch clears when the operation completes.
class SpiFlash {
 public:
  static constexpr std::size_t kSize = 0x10000;
  static constexpr std::uint8_t kErased = 0xFF;

  enum Command : std::uint8_t {
    kPageProgram = 0x02,
    kRead = 0x03,
    kWriteDisable = 0x04,
    kReadStatus = 0x05,
    kWriteEnable = 0x06,
    kChipErase = 0xC7,
  };
  enum Status : std::uint8_t { kBusy = 0x01, kWriteEnabled = 0x02 };

  SpiFlash();

  // One command as the controller sends it; returns the byte the flash shifts back (0xFF when it
  // sends nothing).
  std::uint8_t Transfer(std::uint8_t command, std::uint32_t address, std::uint8_t data);

  // Status as a read-status command would return it, without counting as one.
  std::uint8_t Status() const;

  // Knobs for the driver's failure paths.
  void SetEraseBusyReads(unsigned reads) { eraseBusyReads_ = reads; }
  void SetProgramBusyReads(unsigned reads) { programBusyReads_ = reads; }
  void SetWriteEnableNeverLatches(bool never) { writeEnableNeverLatches_ = never; }
  // A worn cell: the byte at this address stays erased whatever is programmed or loaded into it.
  void SetUnprogrammableByte(std::optional<std::uint32_t> address) { unprogrammable_ = address; }

  // The emulator's own path to the flash: no write enable, never busy.
  void EraseChip();
  void Program(std::uint32_t address, std::span<const std::uint8_t> bytes);  // clears bits only
  void Read(std::uint32_t address, std::span<std::uint8_t> bytes) const;
  void Load(std::uint32_t address,
            std::span<const std::uint8_t> bytes);  // overwrites, as a fresh image

  // Code space view for the core: kSize bytes, stable for the flash's lifetime.
  const std::uint8_t* data() const { return bytes_.data(); }

 private:
  static std::size_t Wrap(std::uint32_t address) { return address % kSize; }
  void StartOperation(unsigned busyReads);
  void ProgramByte(std::uint32_t address, std::uint8_t data);
  std::uint8_t ReadStatus();

  std::vector<std::uint8_t> bytes_;
  bool writeEnabled_ = false;
  unsigned busyReadsLeft_ = 0;
  unsigned eraseBusyReads_ = 0;
  unsigned programBusyReads_ = 0;
  bool writeEnableNeverLatches_ = false;
  std::optional<std::uint32_t> unprogrammable_;
};

}  // namespace vardek::sim
