/*
 * Turns Intel HEX text into address-tagged data chunks, or into an error that names the first bad
 * line. parseIntelHex checks each record's hex digits, length and checksum. It keeps a base
 * address that extended address records set and that data records add their offset to, and it
 * stops at the end-of-file record. readIntelHexFile loads a file into a string and hands it to
 * parseIntelHex.
 */
#include "sim/model/IntelHex.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

namespace vardek::sim {
namespace {

constexpr std::uint8_t kData = 0x00;
constexpr std::uint8_t kEndOfFile = 0x01;
constexpr std::uint8_t kExtendedSegment = 0x02;
constexpr std::uint8_t kExtendedLinear = 0x04;

// Two digits make one byte; an odd digit count or any non-hex digit yields nullopt.
std::optional<std::vector<std::uint8_t>> decodeHexBytes(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(digits.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char* first = digits.data() + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, bytes[i], 16);
    if (error != std::errc{} || end != first + 2) return std::nullopt;
  }
  return bytes;
}

std::string lineError(std::size_t lineNumber, std::string_view what) {
  return "line " + std::to_string(lineNumber) + ": " + std::string(what);
}

}  // namespace

HexImage parseIntelHex(std::string_view text) {
  HexImage image;
  std::uint32_t base = 0;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.front() != ':') return {{}, lineError(lineNumber, "record does not start with ':'")};
    const auto record = decodeHexBytes(line.substr(1));
    // Five bytes is the smallest record: count, two offset bytes, type and checksum.
    if (!record || record->size() < 5) return {{}, lineError(lineNumber, "malformed record")};
    const std::size_t count = (*record)[0];
    if (record->size() != count + 5) return {{}, lineError(lineNumber, "length does not match the record")};
    std::uint8_t sum = 0;
    // All bytes, including the checksum, must sum to 0 modulo 256.
    for (const auto byte : *record) sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) return {{}, lineError(lineNumber, "checksum mismatch")};
    const auto offset = static_cast<std::uint32_t>((*record)[1] << 8 | (*record)[2]);
    const std::uint8_t type = (*record)[3];
    const auto payload = std::span(*record).subspan(4, count);
    switch (type) {
      case kData:
        image.chunks.push_back({base + offset, {payload.begin(), payload.end()}});
        break;
      case kEndOfFile:
        // Anything after the end-of-file record is never read.
        return image;
      case kExtendedSegment:
      case kExtendedLinear:
        if (count != 2) return {{}, lineError(lineNumber, "bad extended address record")};
        // Segment bases shift by 4 and linear ones by 16, so payload 00 01 gives 0x10 or 0x10000.
        base = static_cast<std::uint32_t>(payload[0] << 8 | payload[1]) << (type == kExtendedLinear ? 16 : 4);
        break;
      default:
        break;  // start address records do not matter to a program image
    }
  }
  // Reached when the text ends before an end-of-file record, including when the text is empty.
  return {{}, "missing end-of-file record"};
}

HexImage readIntelHexFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return {{}, "cannot open " + path.string()};
  std::ostringstream text;
  text << file.rdbuf();
  return parseIntelHex(text.str());
}

}  // namespace vardek::sim
