/*
 * Models the flash controller's SFR block. The address, command and write-data registers are plain
 * latches. Writing the request bit to the control register runs the whole flash transfer at once.
 * Reads of the control register then report busy for a set number of reads before reporting done.
 */
#include "sim/model/SpiFlashController.h"

#include "sim/model/Sfr.h"

namespace vardek::sim {

bool SpiFlashController::Owns(std::uint8_t sfrAddress) {
  switch (sfrAddress) {
    case sfr::kSpifAdrL:
    case sfr::kSpifAdrM:
    case sfr::kSpifAdrH:
    case sfr::kSpifCtrl:
    case sfr::kSpifWData:
    case sfr::kSpifCmd:
    case sfr::kSpifRData: return true;
    default: return false;
  }
}

void SpiFlashController::Reset() {
  addressLow_ = addressMid_ = addressHigh_ = 0;
  command_ = writeData_ = readData_ = 0;
  transferPending_ = false;
  // The delay settings doneDelayReads_ and neverDone_ survive Reset.
  doneReadsLeft_ = 0;
}

std::uint8_t SpiFlashController::Read(std::uint8_t sfrAddress) {
  switch (sfrAddress) {
    case sfr::kSpifAdrL: return addressLow_;
    case sfr::kSpifAdrM: return addressMid_;
    case sfr::kSpifAdrH: return addressHigh_;
    case sfr::kSpifCtrl: return ReadControl();
    case sfr::kSpifWData: return writeData_;
    case sfr::kSpifCmd: return command_;
    case sfr::kSpifRData: return readData_;
    default: return 0;
  }
}

void SpiFlashController::Write(std::uint8_t sfrAddress, std::uint8_t value) {
  switch (sfrAddress) {
    case sfr::kSpifAdrL: addressLow_ = value; break;
    case sfr::kSpifAdrM: addressMid_ = value; break;
    case sfr::kSpifAdrH: addressHigh_ = value; break;
    case sfr::kSpifCtrl:
      if (value & kRequest) StartTransfer();
      break;
    case sfr::kSpifWData: writeData_ = value; break;
    case sfr::kSpifCmd: command_ = value; break;
    default: break;  // SPIFRDATA is read-only
  }
}

std::uint8_t SpiFlashController::ReadControl() {
  // With a delay of 2, the reads after a request return kRequest, kRequest and then kDone, and
  // that last read also ends the pending transfer.
  if (!transferPending_) return kDone;
  if (neverDone_) return kRequest;
  if (doneReadsLeft_ > 0) {
    --doneReadsLeft_;
    return kRequest;
  }
  transferPending_ = false;
  return kDone;
}

void SpiFlashController::StartTransfer() {
  // The result is already in SPIFRDATA before the control register reports done.
  readData_ = flash_.Transfer(command_, Address(), writeData_);
  transferPending_ = true;
  doneReadsLeft_ = doneDelayReads_;
}

std::uint32_t SpiFlashController::Address() const {
  // Bytes 0x01, 0x23 and 0x45 give 0x012345, which SpiFlash wraps to 0x2345.
  return static_cast<std::uint32_t>(addressHigh_) << 16 |
         static_cast<std::uint32_t>(addressMid_) << 8 | addressLow_;
}

}  // namespace vardek::sim
