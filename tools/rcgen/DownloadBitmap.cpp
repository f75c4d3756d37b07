#include "DownloadBitmap.h"

#include <cstddef>

namespace vardek::rcgen {
namespace {

// The standard 16 colours as red, green, blue.
constexpr std::uint8_t kPalette[16][3] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// 5 x 7 letters of the word.
constexpr const char* kLetters[4][7] = {
    {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"},  // L
    {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // O
    {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // A
    {"XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."},  // D
};
constexpr int kTextLeft = 3;
constexpr int kTextTop = 1;
constexpr int kLetterPitch = 6;

// The arrow: a shaft, then a head that narrows to its point at the bottom.
constexpr int kShaftTop = 11;
constexpr int kShaftLeft = 12;
constexpr int kShaftRight = 17;  // inclusive
constexpr int kHeadTop = 19;
constexpr int kHeadHalfWidth = 10;
constexpr int kArrowCentreLeft = 14;  // the two middle columns 14 and 15

void PutLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

Picture DownloadPicture() {
  Picture p{};
  for (auto& row : p) row.fill(kSilver);
  for (int letter = 0; letter < 4; ++letter)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x)
        if (kLetters[letter][y][x] == 'X')
          p[kTextTop + y][kTextLeft + letter * kLetterPitch + x] = kBlack;
  for (int y = kShaftTop; y < kHeadTop; ++y)
    for (int x = kShaftLeft; x <= kShaftRight; ++x) p[y][x] = kBlue;
  for (int y = kHeadTop; y < kBitmapSize - 1; ++y) {
    const int half = kHeadHalfWidth - (y - kHeadTop);
    for (int x = kArrowCentreLeft - half + 1; x <= kArrowCentreLeft + half; ++x) p[y][x] = kBlue;
  }
  return p;
}

std::vector<std::uint8_t> BmpFile(const Picture& picture) {
  constexpr std::uint32_t kFileHeaderSize = 14;
  constexpr std::uint32_t kInfoHeaderSize = 40;
  constexpr std::uint32_t kPaletteSize = 16 * 4;
  // Two pixels a byte, each row padded to whole 32-bit words.
  constexpr std::uint32_t kRowBytes = ((kBitmapSize * 4 + 31) / 32) * 4;
  constexpr std::uint32_t kPixelBytes = kRowBytes * kBitmapSize;
  constexpr std::uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;

  std::vector<std::uint8_t> out;
  out.reserve(kPixelOffset + kPixelBytes);
  out.push_back('B');
  out.push_back('M');
  PutLE(out, kPixelOffset + kPixelBytes, 4);
  PutLE(out, 0, 4);  // reserved
  PutLE(out, kPixelOffset, 4);

  PutLE(out, kInfoHeaderSize, 4);
  PutLE(out, kBitmapSize, 4);  // width
  PutLE(out, kBitmapSize, 4);  // height, positive: bottom row first
  PutLE(out, 1, 2);            // planes
  PutLE(out, 4, 2);            // bits per pixel
  PutLE(out, 0, 4);            // no compression
  PutLE(out, kPixelBytes, 4);
  PutLE(out, 3780, 4);  // 96 dots per inch, as pixels per metre
  PutLE(out, 3780, 4);
  PutLE(out, 16, 4);  // colours used
  PutLE(out, 0, 4);   // all of them important

  for (const auto& rgb : kPalette) {
    out.push_back(rgb[2]);
    out.push_back(rgb[1]);
    out.push_back(rgb[0]);
    out.push_back(0);
  }

  for (int y = kBitmapSize - 1; y >= 0; --y) {
    const auto& row = picture[static_cast<std::size_t>(y)];
    std::uint32_t written = 0;
    for (int x = 0; x < kBitmapSize; x += 2, ++written) {
      const std::uint8_t right = x + 1 < kBitmapSize ? row[static_cast<std::size_t>(x) + 1] : 0;
      out.push_back(static_cast<std::uint8_t>(row[static_cast<std::size_t>(x)] << 4 | right));
    }
    for (; written < kRowBytes; ++written) out.push_back(0);
  }
  return out;
}

}  // namespace vardek::rcgen
