// The Intel HEX reader: records, address extensions, merging, and every malformed input.
#include <gtest/gtest.h>

#include "formats/IntelHex.h"

namespace vardek::formats {
namespace {

// Tests the Intel HEX reader. It turns data records into an image of sorted, merged segments and
// reports each malformed input with its line number. Parse is the helper for inputs that should be
// read: on an error it records a failure and returns an empty image, so the test still reaches its
// own checks.
HexImage Parse(std::string_view text) {
  auto parsed = ParseIntelHex(text);
  if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *error;
  return std::get_if<HexImage>(&parsed) ? std::get<HexImage>(parsed) : HexImage{};
}

TEST(IntelHexTest, ConsecutiveRecordsMergeAndGapsSplitSegments) {
  // The records at 0 (3 bytes) and at 3 (2 bytes) touch and merge into one segment; the record at
  // 0x10 leaves a gap and starts a second segment.
  const HexImage image = Parse(
      ":0300000002006299\r\n"
      ":02000300AABB96\r\n"
      ":01001000CC23\n"
      ":00000001FF\n");
  ASSERT_EQ(image.segments.size(), 2u);
  EXPECT_EQ(image.segments[0].start, 0x0000u);
  EXPECT_EQ(image.segments[0].bytes, (std::vector<std::uint8_t>{0x02, 0x00, 0x62, 0xAA, 0xBB}));
  EXPECT_EQ(image.segments[1].start, 0x0010u);
  EXPECT_EQ(image.segments[1].bytes, (std::vector<std::uint8_t>{0xCC}));
  EXPECT_EQ(image.ByteCount(), 6u);
}

TEST(IntelHexTest, RecordsOutOfOrderComeOutSortedAndALaterByteWins) {
  const HexImage image = Parse(
      ":0100020011EC\n"
      ":02000000AABB99\n"
      ":01000000CC33\n"
      ":00000001FF\n");
  // Sorting puts the record at 2 after the run at 0, and the later record at address 0 replaces
  // 0xAA with 0xCC.
  ASSERT_EQ(image.segments.size(), 1u);
  EXPECT_EQ(image.segments[0].bytes, (std::vector<std::uint8_t>{0xCC, 0xBB, 0x11}));
}

TEST(IntelHexTest, SegmentAddressRecordsMoveTheBase) {
  const HexImage image = Parse(
      ":020000020100FB\n"  // base 0x0100 << 4
      ":01002000429D\n"
      ":00000001FF\n");
  ASSERT_EQ(image.segments.size(), 1u);
  // 0x0100 << 4 = 0x1000, plus the data record's offset 0x20, gives 0x1020.
  EXPECT_EQ(image.segments[0].start, 0x1020u);
  EXPECT_EQ(image.segments[0].bytes, (std::vector<std::uint8_t>{0x42}));
}

struct BadHex {
  const char* name;
  const char* text;
  const char* error;
};

class IntelHexErrorTest : public testing::TestWithParam<BadHex> {};

TEST_P(IntelHexErrorTest, NamesTheLineAndTheFault) {
  auto parsed = ParseIntelHex(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_NE(std::get<std::string>(parsed).find(GetParam().error), std::string::npos)
      << std::get<std::string>(parsed);
}

// Each message must contain its text and, where one is given, the line it came from. After the
// linear base record, data at offset 0 or 0x10 alike lies beyond the 64 KB code space. Input with
// no end record fails even when it is empty.
INSTANTIATE_TEST_SUITE_P(
    Malformed, IntelHexErrorTest,
    testing::Values(
        BadHex{"Checksum", ":030000000200629A\n:00000001FF\n", "line 1: checksum mismatch"},
        BadHex{"NoColon", "0300000002006299\n", "line 1: record does not start"},
        BadHex{"NotHex", ":03000000020062G5\n", "not a hexadecimal digit"},
        BadHex{"LengthField", ":0400000002006298\n", "length field"},
        BadHex{"OddDigits", ":030000000200629\n", "malformed"},
        BadHex{"BeyondCodeSpace", ":02FFFF00AABB9B\n:00000001FF\n", "beyond the 64 KB"},
        BadHex{"LinearBeyond", ":020000040001F9\n:01000000AA55\n:00000001FF\n",
               "line 2: address beyond"},
        BadHex{"LinearBaseWithOffset", ":020000040001F9\n:01001000559A\n:00000001FF\n",
               "line 2: address beyond"},
        BadHex{"ShortRecord", ":0300000002\n", "line 1"},
        BadHex{"NoEnd", ":0300000002006299\n", "no end record"},
        BadHex{"AfterEnd", ":00000001FF\n:0300000002006299\n", "line 2: data after the end"},
        BadHex{"UnknownType", ":00000006FA\n", "unknown record type 6"},
        BadHex{"Empty", "", "no end record"}),
    [](const testing::TestParamInfo<BadHex>& info) { return info.param.name; });

TEST(IntelHexTest, AMissingFileIsNamed) {
  // The error names the path of the file that could not be opened.
  auto parsed = ReadIntelHexFile("/nonexistent/prog.ihx");
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_NE(std::get<std::string>(parsed).find("/nonexistent/prog.ihx"), std::string::npos);
}

}  // namespace
}  // namespace vardek::formats
