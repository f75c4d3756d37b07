#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vardek {

// The driver-wide record of code bytes seen: per code address 0 (unknown) or 0xFF00 + byte.
class RomCacheTable {
 public:
  static constexpr int kSize = 0x10000;

  void Clear() { entries_.fill(0); }
  // Records a known byte; 0 (and no change) for an address outside 0..0xFFFF.
  int Store(int address, std::uint8_t byte);
  std::uint16_t Entry(int address) const { return entries_[static_cast<std::size_t>(address)]; }

 private:
  std::array<std::uint16_t, kSize> entries_{};
};

RomCacheTable& RomCache();

// Writes the ROM cache as text, 32 entries a line; 0 when the file cannot be created.
int SaveRomCache(std::string_view path);

}  // namespace vardek
