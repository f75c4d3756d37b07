#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/SerialDevice.h"

namespace vardek {

// The emulator's COM port: fixed line settings, whole frames written in one call, answers
// read one byte at a time, every transfer abandoned after its limit (3000 ms).
class CMySerial {
 public:
  static constexpr int kMaxTransfer = 2048;
  static constexpr int kTransferLimitMs = 3000;
  static constexpr int kOpenTries = 3;
  static constexpr int kRetryPauseMs = 300;

  CMySerial() = default;
  virtual ~CMySerial() = default;  // the owner closes the port first
  CMySerial(const CMySerial&) = delete;
  CMySerial& operator=(const CMySerial&) = delete;

  void SetOverlapped(int flag) { overlappedMode = flag; }
  void SetLineParams(std::uint32_t baud, int parityCheckFlag, std::uint8_t parityCode,
                     std::uint8_t dataBitsCount, std::uint8_t stopBitsCode);
  // 1 when the port is open and configured.
  int Open(int port);
  void Close();
  int IsOpen() const { return device_.IsOpen() ? 1 : 0; }
  // 1 when all bytes went out (at most 2048 are sent).
  int Write(const std::uint8_t* bytes, int count);
  // 1 when exactly one byte arrived; the value is 0 to 255.
  int ReadByte(int& value);

  // Drops what has arrived and not been read.
  void PurgeInput() { device_.Purge(); }

  // The device name of a port: "COM9", "\\.\COM10".
  static std::string DeviceName(int port);

  // Shortens the transfer limit. For tests that wait for silence.
  void SetTransferLimitForTests(int milliseconds) { transferLimitMs_ = milliseconds; }

  int overlappedMode = 1;
  int portNumber = 1;
  std::uint32_t baudRate = 10417;
  int parityCheck = 1;
  std::uint8_t parity = 1;
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 0;
  // Set while a transfer runs: a second one fails at once instead of waiting.
  std::atomic<std::int32_t> busy{0};

 private:
  bool Transfer(bool writing, const std::uint8_t* bytes, int count, std::uint8_t* readByte);

  platform::SerialDevice device_;
  int transferLimitMs_ = kTransferLimitMs;
};

}  // namespace vardek
