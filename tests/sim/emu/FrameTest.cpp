// The frame layer on its own: CRC, request cutting, answer layout, command kinds.
#include <algorithm>

#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/emu/Crc16.h"
#include "sim/emu/Frames.h"

namespace vardek::sim::test {
namespace {

// A request given by its fields together with the exact bytes expected on the wire.
struct ExampleFrame {
  const char* name;
  std::uint8_t command;
  std::uint32_t address;
  std::uint16_t length;
  Bytes data;
  Bytes wire;
};
void PrintTo(const ExampleFrame& c, std::ostream* out) { *out << c.name; }

class ExampleFrameTest : public testing::TestWithParam<ExampleFrame> {};

TEST_P(ExampleFrameTest, EncodesByteForByte) {
  const auto& example = GetParam();
  EXPECT_EQ(EncodeRequest(example.command, example.address, example.length, example.data),
            example.wire);
}

TEST_P(ExampleFrameTest, CrcOfTheBodyIsTheLastTwoBytes) {
  const auto& wire = GetParam().wire;
  // The CRC covers every byte but the last two, and is stored high byte first.
  const auto crc = Crc16Xmodem(std::span(wire).first(wire.size() - 2));
  EXPECT_EQ(crc >> 8, wire[wire.size() - 2]);
  EXPECT_EQ(crc & 0xFF, wire.back());
}

TEST_P(ExampleFrameTest, DecodesIntoItsFields) {
  const auto& example = GetParam();
  RequestDecoder decoder;
  std::vector<Request> requests;
  decoder.Feed(example.wire, requests);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, example.command);
  EXPECT_EQ(requests[0].address, example.address);
  EXPECT_EQ(requests[0].length, example.length);
  EXPECT_EQ(requests[0].data, example.data);
  // raw keeps the whole frame as received, CRC included.
  EXPECT_EQ(requests[0].raw, example.wire);
  EXPECT_TRUE(requests[0].crcOk);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleFrameTest,
    testing::Values(ExampleFrame{"ReadInternalData",
                                 0x0B,
                                 0x30,
                                 8,
                                 {},
                                 {0xFE, 0x0B, 0x00, 0x00, 0x00, 0x30, 0x00, 0x08, 0xDC, 0x1E}},
                    ExampleFrame{
                        "WriteSfr",
                        0x0C,
                        0x90,
                        1,
                        {0x55},
                        {0xFE, 0x0C, 0x00, 0x00, 0x00, 0x90, 0x00, 0x01, 0x55, 0x89, 0x57}},
                    ExampleFrame{"Connect5V",
                                 0xFE,
                                 0x10000000,
                                 1,
                                 {},
                                 {0xFE, 0xFE, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01, 0xC4, 0x29}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Crc16Test, MatchesTheXmodemCheckValue) {
  const std::string check = "123456789";
  // 0x31C3 is the published check value of CRC-16/XMODEM over "123456789". Empty input leaves the
  // initial value 0.
  EXPECT_EQ(
      Crc16Xmodem(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
      0x31C3);
  EXPECT_EQ(Crc16Xmodem({}), 0x0000);
}

TEST(CommandKindTest, ReadCommandsAreExactlyTheTable) {
  const std::vector<int> reads{0, 7, 11, 13, 15, 17, 20, 23, 24, 25, 33, 254};
  // All 256 codes are checked, so a code wrongly counted as a read fails as surely as a missing
  // one.
  for (int code = 0; code <= 255; ++code) {
    const bool expected = std::ranges::find(reads, code) != reads.end();
    EXPECT_EQ(IsReadCommand(static_cast<std::uint8_t>(code)), expected) << "code " << code;
  }
}

TEST(RequestDecoderTest, JoinsAFrameThatArrivesInPieces) {
  const Bytes wire{0xFE, 0x0C, 0x00, 0x00, 0x00, 0x90, 0x00, 0x01, 0x55, 0x89, 0x57};
  RequestDecoder decoder;
  std::vector<Request> requests;
  // One byte per Feed: no request appears until the final byte, and the decoder is not left
  // mid-frame afterwards.
  for (const auto byte : wire) {
    EXPECT_TRUE(requests.empty());
    decoder.Feed(std::span(&byte, 1), requests);
  }
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data, Bytes{0x55});
  EXPECT_FALSE(decoder.MidFrame());
}

TEST(RequestDecoderTest, CutsBackToBackFramesAndSkipsNoiseBetweenThem) {
  Bytes stream{0x00, 0x13};
  const auto first = EncodeRequest(emucmd::kReadPc, 0, 2);
  const auto second = EncodeRequest(emucmd::kWriteXdata, 0x01001000, 3, Bytes{1, 2, 3});
  stream.insert(stream.end(), first.begin(), first.end());
  stream.push_back(0x77);
  stream.insert(stream.end(), second.begin(), second.end());
  RequestDecoder decoder;
  std::vector<Request> requests;
  decoder.Feed(stream, requests);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].command, emucmd::kReadPc);
  EXPECT_EQ(requests[1].data, (Bytes{1, 2, 3}));
  // Two leading noise bytes plus one between the frames make 3 discarded bytes.
  EXPECT_EQ(decoder.DiscardedBytes(), 3u);
}

TEST(RequestDecoderTest, FlagsAWrongCrcAndStillConsumesTheFrame) {
  auto wire = EncodeRequest(emucmd::kReadIdata, 0x30, 8);
  wire.back() ^= 0x01;
  const auto next = EncodeRequest(emucmd::kReadPc, 0, 2);
  wire.insert(wire.end(), next.begin(), next.end());
  RequestDecoder decoder;
  std::vector<Request> requests;
  // A frame with a wrong CRC is still consumed whole, so the frame after it decodes cleanly.
  decoder.Feed(wire, requests);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].crcOk);
  EXPECT_TRUE(requests[1].crcOk);
}

TEST(RequestDecoderTest, TakesAnOversizedWriteForAGarbledStart) {
  Bytes stream{0xFE, emucmd::kWriteXdata, 0, 0, 0, 0, 0x02, 0x07};  // 519 data bytes announced
  const auto good = EncodeRequest(emucmd::kReadPc, 0, 2);
  stream.insert(stream.end(), good.begin(), good.end());
  RequestDecoder decoder;
  std::vector<Request> requests;
  decoder.Feed(stream, requests);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].command, emucmd::kReadPc);
  // The announced length exceeds what a request may carry, so the start byte is taken as garbled.
  // The 8 head bytes count as discarded and the kReadPc frame after them is still found.
  EXPECT_EQ(decoder.DiscardedBytes(), 8u);
}

TEST(RequestDecoderTest, AcceptsTheLargestWriteThatFitsTheBuffer) {
  // Exactly frame::kMaxRequestData bytes is the boundary that must still be accepted.
  const Bytes data(frame::kMaxRequestData, 0x5A);
  RequestDecoder decoder;
  std::vector<Request> requests;
  decoder.Feed(EncodeRequest(emucmd::kWriteXdata, 0, static_cast<std::uint16_t>(data.size()), data),
               requests);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data.size(), frame::kMaxRequestData);
}

TEST(RequestDecoderTest, DropPartialForgetsAHalfFrame) {
  const auto wire = EncodeRequest(emucmd::kReadPc, 0, 2);
  RequestDecoder decoder;
  std::vector<Request> requests;
  decoder.Feed(std::span(wire).first(5), requests);
  EXPECT_TRUE(decoder.MidFrame());
  decoder.DropPartial();
  EXPECT_FALSE(decoder.MidFrame());
  // The 5 bytes dropped by DropPartial are counted as discarded. A full frame fed afterwards
  // decodes normally.
  EXPECT_EQ(decoder.DiscardedBytes(), 5u);
  decoder.Feed(wire, requests);
  EXPECT_EQ(requests.size(), 1u);
}

TEST(AnswerEncodingTest, LaysOutHeadDataStatusAndCrc) {
  Answer answer;
  answer.command = emucmd::kReadIdata;
  answer.address = 0xF3000030;
  answer.data = {1, 2, 3, 4, 5, 6, 7, 8};
  answer.statusA = 0;
  answer.statusB = 0;
  const auto bytes = EncodeAnswer(answer);
  // Eight data bytes give a 20-byte answer, i.e. 12 bytes of framing. The same sum gives the
  // 13-byte answers to one-byte reads in the fault tests.
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(bytes[0], 0xFE);
  const auto parsed = ParseAnswer(bytes);
  EXPECT_TRUE(parsed.crcOk);
  EXPECT_EQ(parsed.command, emucmd::kReadIdata);
  EXPECT_EQ(parsed.address, 0xF3000030u);
  EXPECT_EQ(parsed.data, answer.data);
}

TEST(AnswerEncodingTest, CarriesBothStatusBytes) {
  Answer answer;
  answer.statusA = frame::kStatusCircuitFailure;
  answer.statusB = frame::kStatusNotDone;
  // An answer with both status bytes set and no data still round-trips with a good CRC.
  const auto parsed = ParseAnswer(EncodeAnswer(answer));
  EXPECT_TRUE(parsed.crcOk);
  EXPECT_EQ(parsed.statusA, 1);
  EXPECT_EQ(parsed.statusB, 0xAA);
  EXPECT_TRUE(parsed.data.empty());
}

}  // namespace
}  // namespace vardek::sim::test
