// The emulator link's one way to the wire: a request frame out, an answer frame back.
#include <algorithm>
#include <array>

#include "emulator/CHardDebug.h"
#include "emulator/EmulatorCommands.h"
#include "emulator/FrameProtocol.h"
#include "link/LinkEnvironment.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"

namespace vardek {
namespace {

constexpr int kAttempts = 3;
constexpr int kEraseAnswerDelayMs = 3000;
constexpr const char* kTimeoutText = "命令请求超时!请检查或复位仿真器。";
constexpr const char* kCircuitFailureText = "电路请求失败!请检查仿真器连接。";

enum class Attempt { Done, Retry, Fail };

}  // namespace

void CHardDebug::ReportLoss(int result) {
  if (!lossReported_) return;
  LinkEnvironmentRecord& env = LinkEnvironment();
  // One box per loss: the host clears the flag when it has handled the loss.
  if (env.lostMessageShown.exchange(1) == 0) {
    platform::ShowMessageBox(nullptr,
                             result == kResultCircuitFailure ? kCircuitFailureText : kTimeoutText,
                             nullptr, VARDEK_MB_OK);
  }
  env.targetLost = 1;
}

int CHardDebug::ExecCommand(int command, int address, int& length, std::uint8_t* data,
                            int& result) {
  result = kResultSuccess;
  if (command == CMD_READ_CODE && length == 0) return 1;
  const bool isRead = IsReadCommand(command);
  const auto request = BuildRequest(command, static_cast<std::uint32_t>(address), length, data);
  if (!request) {
    // Too long for a frame, or no data to send: nothing goes out.
    result = kResultNoAnswer;
    return 0;
  }
  // The whole exchange holds the port. When another thread has it, every attempt is refused
  // at the write and nothing of the other thread's answer is touched.
  const CMySerial::Claim claim(serial_);
  std::array<std::uint8_t, kFrameBufferSize> answer{};
  // A missing byte ends the exchange at once; the other failures are asked again.
  const auto readBytes = [&](int from, int count) {
    for (int i = from; i < from + count; ++i) {
      int value = 0;
      if (serial_.ReadByte(value) == 0) return false;
      answer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    }
    return true;
  };
  std::size_t m = 0;  // data length of the answer
  const auto attempt = [&]() -> Attempt {
    if (WriteBlock(request->size, request->bytes.data()) == 0) {
      result = kResultNoAnswer;
      return Attempt::Retry;
    }
    if (command == CMD_ERASE_FLASH) platform::Sleep(kEraseAnswerDelayMs);
    if (!readBytes(0, kAnswerHead)) {
      result = kResultNoAnswer;
      return Attempt::Fail;
    }
    m = std::size_t{answer[6]} * 256 + answer[7];
    // An answer longer than the request asked for would not fit the caller's buffer.
    if (answer[0] != kFrameStart || m > kMaxAnswerData ||
        (isRead && m > static_cast<std::size_t>(length))) {
      result = kResultBadAnswer;
      return Attempt::Retry;
    }
    if (!readBytes(kAnswerHead, static_cast<int>(m) + 4)) {
      result = kResultNoAnswer;
      return Attempt::Fail;
    }
    const std::uint16_t crc = FrameCrc(answer.data(), m + 10);
    if (answer[m + 10] != (crc >> 8) || answer[m + 11] != (crc & 0xFF)) {
      result = kResultBadAnswer;
      return Attempt::Retry;
    }
    if (answer[m + 9] == kStatusNotDone) {
      result = kResultNotDone;
      return Attempt::Retry;
    }
    if (answer[m + 8] == kStatusCircuitFailure) {
      result = kResultCircuitFailure;
      return Attempt::Fail;
    }
    return Attempt::Done;
  };
  for (int i = 0; i < kAttempts; ++i) {
    // The rest of a bad answer may still be on its way; it must not be taken for the head
    // of the next one.
    if (i > 0 && claim.held()) serial_.DiscardRest();
    const Attempt outcome = attempt();
    if (outcome == Attempt::Done) {
      if (isRead) {
        length = static_cast<int>(m);
        if (data != nullptr) std::copy_n(answer.begin() + kAnswerHead, m, data);
      }
      result = kResultSuccess;
      return 1;
    }
    if (outcome == Attempt::Fail) break;
  }
  if (result == kResultNoAnswer || result == kResultCircuitFailure) ReportLoss(result);
  return 0;
}

bool CHardDebug::Exchange(int command, int address, int length, std::uint8_t* data) {
  int result = 0;
  return ExecCommand(command, address, length, data, result) != 0;
}

bool CHardDebug::ExchangeRead(int command, int address, int length, std::uint8_t* data) {
  int result = 0;
  int got = length;
  return ExecCommand(command, address, got, data, result) != 0 && got == length;
}

}  // namespace vardek
