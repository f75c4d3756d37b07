/*
 * Checks the request frame encoding: BuildRequest's exact bytes, the CRC, which commands carry
 * data, and the limits beyond which BuildRequest returns no frame. A frame starts with 0xFE and
 * the command, then four address bytes and two length bytes, both high byte first. Any data comes
 * next, then two CRC bytes. So a frame with no data is 10 bytes long.
 */
#include "emulator/FrameProtocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "emulator/EmulatorCommands.h"

namespace vardek {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty data vector is passed as nullptr. Only frame->size bytes of the frame buffer are kept,
// and a refused build gives an empty vector and fails the test.
Bytes Frame(int command, std::uint32_t address, int length, const Bytes& data = {}) {
  const auto frame = BuildRequest(command, address, length, data.empty() ? nullptr : data.data());
  EXPECT_TRUE(frame.has_value());
  return frame ? Bytes(frame->bytes.begin(), frame->bytes.begin() + frame->size) : Bytes{};
}

TEST(FrameProtocolTest, BuildsTheKnownFramesByteForByte) {
  EXPECT_EQ(Frame(CMD_READ_IDATA, 0x30, 8),
            (Bytes{0xFE, 0x0B, 0x00, 0x00, 0x00, 0x30, 0x00, 0x08, 0xDC, 0x1E}));
  EXPECT_EQ(Frame(CMD_WRITE_SFR, 0x90, 1, {0x55}),
            (Bytes{0xFE, 0x0C, 0x00, 0x00, 0x00, 0x90, 0x00, 0x01, 0x55, 0x89, 0x57}));
  EXPECT_EQ(Frame(CMD_CONNECT, 0x10000000, 1),
            (Bytes{0xFE, 0xFE, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC4, 0x29}));
  EXPECT_EQ(Frame(CMD_READ_IDATA, 0xF3000030, 16),
            (Bytes{0xFE, 0x0B, 0xF3, 0x00, 0x00, 0x30, 0x00, 0x10, 0x10, 0x7B}));
}

TEST(FrameProtocolTest, CrcIsTheXmodemCrc) {
  const std::string check = "123456789";
  // "123456789" is the standard check input, and 0x31C3 is the XMODEM CRC of it.
  EXPECT_EQ(FrameCrc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x31C3);
  EXPECT_EQ(FrameCrc(nullptr, 0), 0);
}

TEST(FrameProtocolTest, ReadCommandsCarryNoDataWriteCommandsCarryTheirs) {
  // A read's length field does not add data, so it stays at 10 bytes. A write of 200 bytes makes a
  // 210-byte frame.
  EXPECT_EQ(Frame(CMD_READ_CODE, 0x1000, 200).size(), 10U);
  EXPECT_EQ(Frame(CMD_WRITE_CODE, 0x1000, 200, Bytes(200, 0xA5)).size(), 210U);
  EXPECT_EQ(Frame(CMD_DISCONNECT, 0, 0).size(), 10U);
  for (int code : {0, 7, 11, 13, 15, 17, 20, 23, 24, 25, 33, 254}) EXPECT_TRUE(IsReadCommand(code));
  for (int code : {2, 4, 5, 6, 8, 9, 10, 12, 14, 16, 18, 19, 21, 22, 26, 31, 32, 38, 255})
    EXPECT_FALSE(IsReadCommand(code)) << code;
}

TEST(FrameProtocolTest, RefusesWhatDoesNotFitTheFrame) {
  // The buffer holds one byte more than the limit, so in the next two calls only the length
  // decides the result.
  const Bytes big(kMaxRequestData + 1, 0);
  EXPECT_TRUE(BuildRequest(CMD_WRITE_CODE, 0, kMaxRequestData, big.data()).has_value());
  EXPECT_FALSE(BuildRequest(CMD_WRITE_CODE, 0, kMaxRequestData + 1, big.data()).has_value());
  EXPECT_FALSE(BuildRequest(CMD_WRITE_CODE, 0, -1, big.data()).has_value());
  // A nonzero write length with no data is refused.
  EXPECT_FALSE(BuildRequest(CMD_WRITE_CODE, 0, 4, nullptr).has_value());
  // A read has no payload, so even a length of 0xFFFF fits the frame.
  EXPECT_TRUE(BuildRequest(CMD_READ_XDATA, 0, 0xFFFF, nullptr).has_value());
}

}  // namespace
}  // namespace vardek
