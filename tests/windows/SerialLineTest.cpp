// The system's COM port under the driver's serial layer, against the emulator stand-in on the
// port named by VARDEK_TEST_PORT (scripts/windows-session.sh serial starts it).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "emulator/EmulatorCommands.h"
#include "emulator/FrameProtocol.h"
#include "platform/SerialDevice.h"

namespace vardek {
namespace {

constexpr int kLimitMs = 3000;
constexpr int kAnswerData = 256;

std::string PortUnderTest(const char* variable = "VARDEK_TEST_PORT") {
  const char* port = std::getenv(variable);
  return port != nullptr ? port : "";
}

// Reads one whole answer byte by byte, as the frame exchange does; its bytes, fewer when one
// did not come within the limit.
std::vector<std::uint8_t> ReadAnswer(platform::SerialDevice& line, int dataBytes) {
  std::vector<std::uint8_t> answer;
  for (int i = 0; i < kAnswerHead + dataBytes + 4; ++i) {
    std::uint8_t byte = 0;
    if (line.ReadByte(byte, kLimitMs) != 1) break;
    answer.push_back(byte);
  }
  return answer;
}

// An answer that is wholly queued before it is read: the read of the queued bytes may go
// pending for a moment, and none of its bytes may be lost when it does.
TEST(SerialLine, AnswersQueuedBeforeTheReadArriveWhole) {
  const std::string port = PortUnderTest();
  if (port.empty()) GTEST_SKIP() << "no VARDEK_TEST_PORT: run through windows-session.sh serial";
  platform::SerialDevice line;
  ASSERT_EQ(line.Open(port), platform::SerialDevice::OpenResult::Opened) << port;
  ASSERT_TRUE(line.Configure(platform::LineSettings{115200, false, 0, 8, 0}));
  const auto request = BuildRequest(CMD_READ_XDATA, 0x01000000, kAnswerData, nullptr);
  ASSERT_TRUE(request.has_value());
  constexpr int kRounds = 1000;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(line.Write(request->bytes.data(), request->size, kLimitMs), request->size);
    ::Sleep(5);  // the stand-in answers at once: the whole answer waits in the queue
    const auto answer = ReadAnswer(line, kAnswerData);
    if (answer.size() != static_cast<std::size_t>(kAnswerHead + kAnswerData + 4)) {
      // Whether the rest is late (a stalled machine) or gone tells a fault from the load.
      const auto late = ReadAnswer(line, kAnswerData);
      FAIL() << "round " << round << ": " << answer.size() << " bytes of the answer came, "
             << late.size() << " more within the next " << kLimitMs << " ms";
    }
    const std::uint16_t crc = FrameCrc(answer.data(), answer.size() - 2);
    ASSERT_EQ(answer[answer.size() - 2], crc >> 8) << "round " << round;
    ASSERT_EQ(answer[answer.size() - 1], crc & 0xFF) << "round " << round;
  }
}

// On a line paced at 600 bit/s the answer's first byte comes well after the read's interval
// of 100 ms: a read that ends empty before the transfer's limit is no missing byte.
TEST(SerialLine, AnAnswerThatStartsLateIsWaitedFor) {
  const std::string port = PortUnderTest("VARDEK_TEST_SLOW_PORT");
  if (port.empty())
    GTEST_SKIP() << "no VARDEK_TEST_SLOW_PORT: run through windows-session.sh serial";
  platform::SerialDevice line;
  ASSERT_EQ(line.Open(port), platform::SerialDevice::OpenResult::Opened) << port;
  ASSERT_TRUE(line.Configure(platform::LineSettings{600, false, 0, 8, 0}));
  constexpr int kData = 4;
  const auto request = BuildRequest(CMD_READ_XDATA, 0x01000000, kData, nullptr);
  ASSERT_TRUE(request.has_value());
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(line.Write(request->bytes.data(), request->size, kLimitMs), request->size);
    const auto answer = ReadAnswer(line, kData);
    ASSERT_EQ(answer.size(), static_cast<std::size_t>(kAnswerHead + kData + 4))
        << "round " << round;
  }
}

}  // namespace
}  // namespace vardek
