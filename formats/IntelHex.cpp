/*
 * Parses Intel HEX text into runs of consecutive bytes in a 64 KB code space. Each line is
 * trimmed, decoded and checksum-checked, and data records put each byte at base plus offset in an
 * address-ordered map, where a later record for the same address overwrites the earlier one.
 * Segment and linear address records set that base, and start address records are skipped. The
 * first problem ends the parse with "line N: what". After the end record only blank lines may
 * follow, and the map is then folded into segments.
 */
#include "formats/IntelHex.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace vardek::formats {
namespace {

constexpr std::uint32_t kCodeSpaceSize = 0x10000;

// Reads two hexadecimal digits of either case at a position; text that is too short or holds
// another character gives nullopt.
std::optional<std::uint8_t> HexByte(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<std::uint8_t>(value);
}

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// The record's bytes after the colon, checksum checked; empty text when it is malformed.
std::variant<std::vector<std::uint8_t>, std::string> DecodeRecord(std::string_view line) {
  // A record needs the colon plus at least 10 digits (count, two address bytes, type, checksum)
  // and an even number of digits; this also makes bytes[0] below safe to read.
  if ((line.size() - 1) % 2 != 0 || line.size() < 11) return std::string("malformed record");
  std::vector<std::uint8_t> bytes;
  std::uint8_t sum = 0;
  for (std::size_t at = 1; at < line.size(); at += 2) {
    const auto byte = HexByte(line, at);
    if (!byte) return std::string("not a hexadecimal digit");
    bytes.push_back(*byte);
    sum = static_cast<std::uint8_t>(sum + *byte);
  }
  // The checksum byte makes all the bytes add up to 0 modulo 256, for example ":00000001FF" gives
  // 0x00 + 0x00 + 0x00 + 0x01 + 0xFF = 0x100.
  if (sum != 0) return std::string("checksum mismatch");
  // Count, two address bytes, type and checksum add 5 bytes to the data length given in the count.
  if (bytes.size() != static_cast<std::size_t>(bytes[0]) + 5)
    return std::string("length field does not match the record");
  return bytes;
}

// The map is visited in ascending address order, so a new segment starts only at a gap: bytes at
// 0, 1, 2 and 5 give segments of 3 bytes at 0 and 1 byte at 5.
HexImage ToSegments(const std::map<std::uint32_t, std::uint8_t>& bytes) {
  HexImage image;
  for (const auto& [address, value] : bytes) {
    if (image.segments.empty() ||
        image.segments.back().start + image.segments.back().bytes.size() != address)
      image.segments.push_back({address, {}});
    image.segments.back().bytes.push_back(value);
  }
  return image;
}

}  // namespace

std::size_t HexImage::ByteCount() const {
  std::size_t count = 0;
  for (const auto& segment : segments) count += segment.bytes.size();
  return count;
}

HexRead ParseIntelHex(std::string_view text) {
  std::map<std::uint32_t, std::uint8_t> bytes;
  std::uint32_t base = 0;
  bool ended = false;
  int lineNumber = 0;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (ended) return LineError(lineNumber, "data after the end record");
    if (line.front() != ':') return LineError(lineNumber, "record does not start with ':'");
    auto decoded = DecodeRecord(line);
    if (auto* error = std::get_if<std::string>(&decoded)) return LineError(lineNumber, *error);
    const auto& record = std::get<std::vector<std::uint8_t>>(decoded);
    const std::uint8_t length = record[0];
    const std::uint32_t offset = (record[1] << 8) | record[2];
    const std::uint8_t type = record[3];
    switch (type) {
      case 0x00:
        for (std::uint8_t i = 0; i < length; ++i) {
          const std::uint32_t address = base + offset + i;
          // Checked for each byte, so a record that runs over 0xFFFF fails even when it starts
          // inside the space.
          if (address >= kCodeSpaceSize)
            return LineError(lineNumber, "address beyond the 64 KB code space");
          bytes[address] = record[4 + i];
        }
        break;
      case 0x01: ended = true; break;
      case 0x02:
        if (length != 2) return LineError(lineNumber, "segment address record needs 2 bytes");
        // A segment base is the value times 16: 0x1000 gives 0x10000, beyond which any data record
        // fails.
        base = ((record[4] << 8) | record[5]) << 4;
        break;
      case 0x04:
        if (length != 2) return LineError(lineNumber, "linear address record needs 2 bytes");
        base = static_cast<std::uint32_t>((record[4] << 8) | record[5]) << 16;
        break;
      case 0x03:
      case 0x05: break;  // start addresses mean nothing to a download
      default: return LineError(lineNumber, "unknown record type " + std::to_string(type));
    }
  }
  // Only reached once the text runs out with no end record seen.
  if (!ended) return std::string("no end record: the file is cut short");
  return ToSegments(bytes);
}

HexRead ReadIntelHexFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Errors from parsing below are returned prefixed with the path.
  if (!file) return "cannot open " + path.string();
  std::ostringstream text;
  text << file.rdbuf();
  auto parsed = ParseIntelHex(text.str());
  if (auto* error = std::get_if<std::string>(&parsed)) return path.string() + ": " + *error;
  return parsed;
}

}  // namespace vardek::formats
