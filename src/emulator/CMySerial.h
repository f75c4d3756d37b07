#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <memory>

#include "emulator/SerialLine.h"

namespace vardek {
namespace test {
class LinkProbe;
}

// The emulator's COM port: fixed line settings, whole frames written in one call, answers
// read one byte at a time, every transfer abandoned after its limit (3000 ms).
//
// Threads: a transfer that starts while another thread's transfer or exchange holds the
// port fails at once (busy). An exchange claims the port for all its transfers (Claim), so
// that no other thread's request or purge lands in the middle of its answer. Close may come
// from another thread at any time: it waits for the transfer in progress, and later
// transfers fail.
class CMySerial {
 public:
  static constexpr int kMaxTransfer = 2048;
  static constexpr int kTransferLimitMs = 3000;
  static constexpr int kOpenTries = 3;
  static constexpr int kRetryPauseMs = 300;

  CMySerial() : CMySerial(MakeDeviceLine()) {}
  // A port on another line than the COM port's device.
  explicit CMySerial(std::unique_ptr<SerialLine> line) : device_(std::move(line)) {}
  virtual ~CMySerial() = default;  // the owner closes the port first
  CMySerial(const CMySerial&) = delete;
  CMySerial& operator=(const CMySerial&) = delete;

  void SetOverlapped(int flag) { overlappedMode = flag; }
  void SetLineParams(std::uint32_t baud, int parityCheckFlag, std::uint8_t parityCode,
                     std::uint8_t dataBitsCount, std::uint8_t stopBitsCode);
  // 1 when the port is open and configured.
  int Open(int port);
  void Close();
  int IsOpen() const { return open_.load() ? 1 : 0; }
  // 1 when all bytes went out (at most 2048 are sent).
  int Write(const std::uint8_t* bytes, int count);
  // 1 when exactly one byte arrived; the value is 0 to 255.
  int ReadByte(int& value);

  // Holds the port for one whole exchange on this thread. held() is false when another
  // thread holds it: the exchange must then neither transfer nor purge.
  class Claim {
   public:
    explicit Claim(CMySerial& serial);
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    bool held() const { return held_; }

   private:
    CMySerial& serial_;
    bool held_;
  };

  // Drops what is left of a bad answer: reads until the line has been quiet for a few
  // character times (bounded by a whole frame's wire time), then purges. Only the thread
  // holding the port may call it.
  void DiscardRest();
  // How long the line must stay quiet before DiscardRest ends, in milliseconds.
  int QuietTimeMs() const;

  // The device name of a port: "COM9", "\\.\COM10".
  static std::string DeviceName(int port);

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
  // Tests that wait for silence shorten the transfer limit.
  friend class test::LinkProbe;

  bool Transfer(bool writing, const std::uint8_t* bytes, int count, std::uint8_t* readByte);
  bool TryHold();
  void Release();

  // The device itself: taken by each transfer, by Open and by Close.
  std::mutex deviceMutex_;
  const std::unique_ptr<SerialLine> device_;
  std::atomic<bool> open_{false};
  // The thread that holds the port for an exchange; none while free.
  std::atomic<std::thread::id> holder_{};
  std::atomic<int> transferLimitMs_{kTransferLimitMs};
};

}  // namespace vardek
