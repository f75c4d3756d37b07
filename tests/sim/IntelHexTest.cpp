/*
 * Tests parseIntelHex. Data records become chunks of address and bytes, and an extended linear
 * address record raises the addresses that follow it. Each kind of bad input yields an error text
 * and no chunks at all. The error cases are parameterised, and PrintTo shows only a case's name.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model/IntelHex.h"

namespace vardek::sim {
namespace {

TEST(IntelHexTest, ReadsDataRecordsUpToTheEndRecord) {
  // CRLF and LF line endings are both accepted, and reading ends at the type 01 end record.
  const HexImage image = parseIntelHex(":03000000020030CB\r\n:0200300074005A\n:00000001FF\n");
  ASSERT_TRUE(image.ok()) << image.error;
  ASSERT_EQ(image.chunks.size(), 2u);
  EXPECT_EQ(image.chunks[0].address, 0x0000u);
  EXPECT_EQ(image.chunks[0].bytes, (std::vector<std::uint8_t>{0x02, 0x00, 0x30}));
  EXPECT_EQ(image.chunks[1].address, 0x0030u);
  EXPECT_EQ(image.chunks[1].bytes, (std::vector<std::uint8_t>{0x74, 0x00}));
}

TEST(IntelHexTest, ExtendedLinearAddressMovesTheBase) {
  // The type 04 record sets the upper 16 address bits to 0x0001, so the data record's offset
  // 0x0010 becomes 0x10010.
  const HexImage image = parseIntelHex(":020000040001F9\n:01001000559A\n:00000001FF\n");
  ASSERT_TRUE(image.ok()) << image.error;
  ASSERT_EQ(image.chunks.size(), 1u);
  EXPECT_EQ(image.chunks[0].address, 0x10010u);
}

struct BadImage {
  const char* name;
  const char* text;
  const char* error;
};

void PrintTo(const BadImage& value, std::ostream* out) { *out << value.name; }

class IntelHexErrorTest : public testing::TestWithParam<BadImage> {};

TEST_P(IntelHexErrorTest, NamesTheProblem) {
  const HexImage image = parseIntelHex(GetParam().text);
  EXPECT_FALSE(image.ok());
  // Only a substring has to match, so the message may carry more detail.
  EXPECT_NE(image.error.find(GetParam().error), std::string::npos) << image.error;
  EXPECT_TRUE(image.chunks.empty());
}

// Each case breaks one rule; the checksum case differs from a good record only in its last byte,
// CC instead of CB.
INSTANTIATE_TEST_SUITE_P(
    Errors, IntelHexErrorTest,
    testing::Values(BadImage{"Checksum", ":03000000020030CC\n:00000001FF\n", "line 1: checksum mismatch"},
                    BadImage{"NoColon", "03000000020030CB\n", "does not start with ':'"},
                    BadImage{"ShortRecord", ":0300000002\n", "line 1"},
                    BadImage{"NotHex", ":0300000002003XCB\n", "malformed"},
                    BadImage{"NoEndRecord", ":03000000020030CB\n", "missing end-of-file record"}),
    [](const testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek::sim
