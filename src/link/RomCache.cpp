/*
 * Keeps the process-wide table of code bytes and dumps it as text. Store marks a byte as known by
 * adding 0xFF00. SaveRomCache walks all 65536 addresses in lines of 32 and prints "--" where no
 * byte is known.
 */
#include "link/RomCache.h"

#include <cstdio>
#include <string>

#include "platform/TextFile.h"

namespace vardek {
namespace {

constexpr int kEntriesPerLine = 32;

void AppendLine(std::string& out, const RomCacheTable& cache, int first) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X:", first);
  out += text;
  for (int address = first; address < first + kEntriesPerLine; ++address) {
    const std::uint16_t entry = cache.Entry(address);
    // The high byte marks an entry as known, so a stored 0x00 (kept as 0xFF00) differs from an
    // unknown 0.
    if ((entry & 0xFF00) == 0xFF00) {
      std::snprintf(text, sizeof text, " %02X", entry & 0xFF);
      out += text;
    } else {
      out += " --";
    }
  }
  out += "\r\n";
}

}  // namespace

int RomCacheTable::Store(int address, std::uint8_t byte) {
  if (address < 0 || address >= kSize) return 0;
  entries_[static_cast<std::size_t>(address)] = static_cast<std::uint16_t>(0xFF00 + byte);
  return 1;
}

RomCacheTable& RomCache() {
  static RomCacheTable cache;
  return cache;
}

int SaveRomCache(std::string_view path, std::string* failure) {
  const RomCacheTable& cache = RomCache();
  std::string text;
  // A line is "XXXX:" (5 bytes), 32 entries of 3 bytes (96) and CR LF (2), which is 103 bytes, so
  // 104 per line covers all 2048 lines.
  text.reserve(static_cast<std::size_t>(RomCacheTable::kSize / kEntriesPerLine) * 104);
  for (int first = 0; first < RomCacheTable::kSize; first += kEntriesPerLine)
    AppendLine(text, cache, first);
  const platform::FileOutcome written = platform::ReplaceTextFile(path, text);
  // `failure` is written only on failure; after a success it keeps whatever it held.
  if (!written && failure != nullptr) *failure = written.Reason();
  return written ? 1 : 0;
}

}  // namespace vardek
