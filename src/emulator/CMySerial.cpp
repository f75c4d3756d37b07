#include "emulator/CMySerial.h"

#include <algorithm>

#include "platform/Clock.h"

namespace vardek {

void CMySerial::SetLineParams(std::uint32_t baud, int parityCheckFlag, std::uint8_t parityCode,
                              std::uint8_t dataBitsCount, std::uint8_t stopBitsCode) {
  baudRate = baud;
  parityCheck = parityCheckFlag;
  parity = parityCode;
  dataBits = dataBitsCount;
  stopBits = stopBitsCode;
}

std::string CMySerial::DeviceName(int port) {
  return (port <= 9 ? "COM" : "\\\\.\\COM") + std::to_string(port);
}

int CMySerial::Open(int port) {
  portNumber = port;
  const std::string name = DeviceName(port);
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    const auto opened = device_.Open(name);
    if (opened == platform::SerialDevice::OpenResult::NotFound) return 0;
    if (opened == platform::SerialDevice::OpenResult::Opened) {
      const platform::LineSettings settings{baudRate, (parityCheck & 1) != 0, parity, dataBits,
                                            stopBits};
      if (device_.Configure(settings)) return 1;
      Close();
      return 0;
    }
    // Held by another program: try again a little later.
    platform::Sleep(kRetryPauseMs);
    Close();
  }
  return 0;
}

void CMySerial::Close() { device_.Close(); }

bool CMySerial::Transfer(bool writing, const std::uint8_t* bytes, int count,
                         std::uint8_t* readByte) {
  if (!device_.IsOpen() || busy.exchange(1) != 0) return false;
  const int done = writing ? device_.Write(bytes, count, transferLimitMs_)
                           : device_.ReadByte(*readByte, transferLimitMs_);
  busy = 0;
  const int wanted = writing ? count : 1;
  if (done == wanted) return true;
  // An abandoned transfer: drop what is queued so that a late answer does not stay behind.
  if (overlappedMode != 0) device_.Purge();
  return false;
}

int CMySerial::Write(const std::uint8_t* bytes, int count) {
  return Transfer(true, bytes, std::clamp(count, 0, kMaxTransfer), nullptr) ? 1 : 0;
}

int CMySerial::ReadByte(int& value) {
  std::uint8_t byte = 0;
  if (!Transfer(false, nullptr, 0, &byte)) return 0;
  value = byte;
  return 1;
}

}  // namespace vardek
