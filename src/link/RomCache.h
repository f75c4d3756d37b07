#pragma once

#include <array>
#include <cstdint>
#include <string>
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

// Writes the ROM cache as text, 32 entries a line, through a new file that takes the old
// one's place: 1 written; 0 when it could not be, the old file left as it was and the
// reason in `failure` when given.
int SaveRomCache(std::string_view path, std::string* failure = nullptr);

}  // namespace vardek
