#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vardek::sim {

// Command codes of the emulator frame protocol.
namespace emucmd {
inline constexpr std::uint8_t kConnectInit = 2;
inline constexpr std::uint8_t kConnectDone = 4;
inline constexpr std::uint8_t kReset = 5;
inline constexpr std::uint8_t kHalt = 6;
inline constexpr std::uint8_t kBreakStatus = 7;
inline constexpr std::uint8_t kStep = 8;
inline constexpr std::uint8_t kRun = 9;
inline constexpr std::uint8_t kWriteIdata = 10;
inline constexpr std::uint8_t kReadIdata = 11;
inline constexpr std::uint8_t kWriteSfr = 12;
inline constexpr std::uint8_t kReadSfr = 13;
inline constexpr std::uint8_t kWriteXdata = 14;
inline constexpr std::uint8_t kReadXdata = 15;
inline constexpr std::uint8_t kWriteCode = 16;
inline constexpr std::uint8_t kReadCode = 17;
inline constexpr std::uint8_t kPrepare = 18;
inline constexpr std::uint8_t kWritePc = 19;
inline constexpr std::uint8_t kReadPc = 20;
inline constexpr std::uint8_t kSetBreak = 21;
inline constexpr std::uint8_t kClearBreaks = 22;
inline constexpr std::uint8_t kQueryRun = 24;
inline constexpr std::uint8_t kQueryStop = 25;
inline constexpr std::uint8_t kReadFlash = 33;
inline constexpr std::uint8_t kEraseFlash = 38;
inline constexpr std::uint8_t kConnect = 254;
inline constexpr std::uint8_t kDisconnect = 255;
}  // namespace emucmd

namespace frame {
inline constexpr std::uint8_t kStart = 0xFE;
inline constexpr std::size_t kHeadSize = 8;  // start, command, address(4), length(2)
inline constexpr std::size_t kCrcSize = 2;
inline constexpr std::size_t kMaxRequestData =
    518;  // what fits the driver's 528-byte request buffer
inline constexpr std::size_t kMaxAnswerData = 512;
inline constexpr std::uint8_t kStatusCircuitFailure = 1;  // status A
inline constexpr std::uint8_t kStatusNotDone = 0xAA;      // status B: ask again
inline constexpr std::uint8_t kTagIndirect = 0xF3;  // top address byte of indirect internal RAM
}  // namespace frame

// Read commands carry no request data and ask for `length` answer bytes; every other code is a
// write command whose request carries `length` data bytes.
bool IsReadCommand(std::uint8_t command);

struct Request {
  std::uint8_t command = 0;
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::vector<std::uint8_t> data;  // write commands only
  std::vector<std::uint8_t> raw;   // the whole frame as received
  bool crcOk = true;

  std::uint8_t AddressTag() const { return static_cast<std::uint8_t>(address >> 24); }
};

// Cuts the byte stream from the driver into request frames. Bytes before a start byte are skipped;
// a write command that announces more data than a request can carry is taken for a garbled start
// and skipped byte by byte until the next start byte.
class RequestDecoder {
 public:
  // Appends every request completed by `bytes` to `out`.
  void Feed(std::span<const std::uint8_t> bytes, std::vector<Request>& out);
  bool MidFrame() const { return !pending_.empty(); }
  // Forgets a partial frame that will never be completed.
  void DropPartial();
  std::size_t DiscardedBytes() const { return discarded_; }

 private:
  void SkipToStart();
  bool DecodeOne(std::vector<Request>& out);

  std::vector<std::uint8_t> pending_;
  std::size_t discarded_ = 0;
};

std::vector<std::uint8_t> EncodeRequest(std::uint8_t command, std::uint32_t address,
                                        std::uint16_t length,
                                        std::span<const std::uint8_t> data = {});

struct Answer {
  std::uint8_t command = 0;  // echoed with the address in the five bytes the driver skips
  std::uint32_t address = 0;
  std::vector<std::uint8_t> data;
  std::uint8_t statusA = 0;
  std::uint8_t statusB = 0;
};

std::vector<std::uint8_t> EncodeAnswer(const Answer& answer);

}  // namespace vardek::sim
