#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vardek::rcgen {

// The picture of the flash download setup: the word LOAD above a blue downward arrow on the
// dialog's grey, 30 x 30 pixels in the 16 standard colours.
constexpr int kBitmapSize = 30;

// Palette indices of the standard 16 colours that the picture uses.
enum PictureColour : std::uint8_t { kBlack = 0, kSilver = 7, kBlue = 12 };

// The pixels as palette indices, top row first.
using Picture = std::array<std::array<std::uint8_t, kBitmapSize>, kBitmapSize>;
Picture DownloadPicture();

// The picture as a Windows BMP file: 4 bits per pixel, a 16-entry palette, rows bottom-up.
std::vector<std::uint8_t> BmpFile(const Picture& picture);

}  // namespace vardek::rcgen
