#pragma once

#include <cstdint>

#include "sim/model/SpiFlash.h"

namespace vardek::sim {

// The on-chip SPI flash controller, seen as SFRs SPIFADRL/M/H, SPIFCTRL, SPIFWDATA, SPIFCMD and
// SPIFRDATA. Writing the request bit (0x20) to SPIFCTRL sends SPIFCMD with the address and
// SPIFWDATA to the flash; the byte the flash returns lands in SPIFRDATA. SPIFCTRL bit 3 reads 1
// once the transfer is done, which can be put off by a number of SPIFCTRL reads, or forever.
class SpiFlashController {
 public:
  static constexpr std::uint8_t kRequest = 0x20;
  static constexpr std::uint8_t kDone = 0x08;

  explicit SpiFlashController(SpiFlash& flash) : flash_(flash) {}

  static bool Owns(std::uint8_t sfrAddress);

  void Reset();
  std::uint8_t Read(std::uint8_t sfrAddress);  // SPIFCTRL reads count towards the done delay
  void Write(std::uint8_t sfrAddress, std::uint8_t value);

  void SetDoneDelayReads(unsigned reads) { doneDelayReads_ = reads; }
  void SetNeverDone(bool never) { neverDone_ = never; }

 private:
  std::uint8_t ReadControl();
  void StartTransfer();
  std::uint32_t Address() const;

  SpiFlash& flash_;
  std::uint8_t addressLow_ = 0;
  std::uint8_t addressMid_ = 0;
  std::uint8_t addressHigh_ = 0;
  std::uint8_t command_ = 0;
  std::uint8_t writeData_ = 0;
  std::uint8_t readData_ = 0;
  bool transferPending_ = false;
  unsigned doneReadsLeft_ = 0;
  unsigned doneDelayReads_ = 0;
  bool neverDone_ = false;
};

}  // namespace vardek::sim
