#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vardek::sim {

// Intel HEX images as SDCC writes them (.ihx): data records, extended address records, end record.
struct HexChunk {
  std::uint32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

struct HexImage {
  std::vector<HexChunk> chunks;
  std::string error;  // empty when the image was read completely

  bool ok() const { return error.empty(); }
};

HexImage parseIntelHex(std::string_view text);
HexImage readIntelHexFile(const std::filesystem::path& path);

}  // namespace vardek::sim
