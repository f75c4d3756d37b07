#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vardek::formats {

// One run of consecutive code bytes.
struct HexSegment {
  std::uint32_t start = 0;
  std::vector<std::uint8_t> bytes;
};

// A program image: segments sorted by address, never overlapping or touching.
struct HexImage {
  std::vector<HexSegment> segments;
  std::size_t ByteCount() const;
};

// The image, or what is wrong with the text.
using HexRead = std::variant<HexImage, std::string>;

// Reads Intel HEX text as SDCC writes it (.ihx): data, end, extended segment and linear address
// records. The error text names the line, and the file when read from one. Addresses must stay
// inside the 64 KB code space; a byte given twice keeps the later value.
HexRead ParseIntelHex(std::string_view text);
HexRead ReadIntelHexFile(const std::filesystem::path& path);

}  // namespace vardek::formats
