/*
 * Checks the BMP bytes that BmpFile writes for the picture from DownloadPicture: the two headers,
 * the palette, the 4-bit pixel packing and the shape drawn. The fixture builds the picture and the
 * file fresh for each test. U32 and U16 read little-endian fields, and Colour turns a palette
 * entry stored as blue, green, red back into red, green, blue for comparison.
 */
#include "DownloadBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vardek::rcgen {
namespace {

// Byte at is the lowest; at() throws on a short file, so a truncated header fails the test instead
// of reading past the end.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                    b.at(at + 3) << 24);
}

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

class DownloadBitmapTest : public ::testing::Test {
 protected:
  Picture picture = DownloadPicture();
  std::vector<std::uint8_t> file = BmpFile(picture);

  // Red, green, blue of a palette entry.
  std::vector<int> Colour(int index) const {
    // The palette starts after the 14-byte file header and 40-byte info header; each entry is 4
    // bytes (blue, green, red, reserved), so index 2 sits at 62.
    const std::size_t at = 54 + 4 * static_cast<std::size_t>(index);
    return {file.at(at + 2), file.at(at + 1), file.at(at)};
  }
};

TEST_F(DownloadBitmapTest, HeadersDescribeA30By30SixteenColourBitmap) {
  ASSERT_GE(file.size(), 54u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(file, 2), file.size());
  EXPECT_EQ(U32(file, 10), 14u + 40u + 64u);  // pixels after both headers and the palette
  EXPECT_EQ(U32(file, 14), 40u);              // BITMAPINFOHEADER
  EXPECT_EQ(static_cast<std::int32_t>(U32(file, 18)), 30);
  EXPECT_EQ(static_cast<std::int32_t>(U32(file, 22)), 30);  // positive: bottom-up rows
  EXPECT_EQ(U16(file, 26), 1);
  EXPECT_EQ(U16(file, 28), 4);
  EXPECT_EQ(U32(file, 30), 0u);         // BI_RGB
  // 30 pixels at 4 bits make 15 bytes, padded to the 4-byte multiple 16; 30 rows give 480.
  EXPECT_EQ(U32(file, 34), 16u * 30u);  // 15 bytes a row padded to 16
  EXPECT_EQ(U32(file, 46), 16u);
  // 118 is 14 + 40 + 64, the headers plus sixteen 4-byte palette entries.
  EXPECT_EQ(file.size(), 118u + 480u);
  EXPECT_EQ(Colour(kBlue), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(Colour(kBlack), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Colour(kSilver), (std::vector<int>{192, 192, 192}));
}

TEST_F(DownloadBitmapTest, PixelDataReadsBackAsThePicture) {
  for (int y = 0; y < kBitmapSize; ++y) {
    // Rows are stored bottom-up, so picture row y is file row 29 - y; picture row 0 starts at 118
    // + 16 * 29 = 582.
    const std::size_t row = 118 + 16 * static_cast<std::size_t>(kBitmapSize - 1 - y);
    for (int x = 0; x < kBitmapSize; ++x) {
      const std::uint8_t byte = file.at(row + static_cast<std::size_t>(x) / 2);
      // The even pixel of a pair is the high nibble of its byte, the odd pixel the low nibble.
      const int index = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
      ASSERT_EQ(index, picture[y][x]) << "pixel " << x << ", " << y;
    }
  }
}

TEST_F(DownloadBitmapTest, WordAboveABlueArrowPointingDown) {
  // -1 and kBitmapSize stand for "no black pixel" and "no blue pixel" until the scan finds one.
  int lastTextRow = -1;
  int firstBlueRow = kBitmapSize;
  std::vector<int> blueWidth(kBitmapSize, 0);
  for (int y = 0; y < kBitmapSize; ++y)
    for (int x = 0; x < kBitmapSize; ++x) {
      if (picture[y][x] == kBlack) lastTextRow = y;
      if (picture[y][x] == kBlue) {
        firstBlueRow = std::min(firstBlueRow, y);
        ++blueWidth[y];
      }
    }
  ASSERT_GE(lastTextRow, 0);
  EXPECT_LT(lastTextRow, firstBlueRow);
  // The head: widest where it leaves the shaft, one step narrower each row, a point at the
  // bottom that sits in the middle.
  const auto widest = std::max_element(blueWidth.begin(), blueWidth.end()) - blueWidth.begin();
  // The widest row must be wider than the top blue row, which places the head below the start of
  // the shaft.
  EXPECT_GT(blueWidth[widest], blueWidth[firstBlueRow]);
  int lastBlueRow = static_cast<int>(widest);
  // Walks down from the widest row while rows still hold blue, each narrower than the one above;
  // lastBlueRow ends on the tip.
  for (int y = static_cast<int>(widest) + 1; y < kBitmapSize && blueWidth[y] > 0; ++y) {
    EXPECT_LT(blueWidth[y], blueWidth[y - 1]) << "row " << y;
    lastBlueRow = y;
  }
  EXPECT_LE(blueWidth[lastBlueRow], 2);
  // In a 30-pixel width the middle columns are 14 and 15, so a centred tip covers both.
  EXPECT_EQ(picture[lastBlueRow][14], kBlue);
  EXPECT_EQ(picture[lastBlueRow][15], kBlue);
}

}  // namespace
}  // namespace vardek::rcgen
