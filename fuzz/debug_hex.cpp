// The Intel HEX reader. An image it accepts is well formed (sorted, apart, inside
// the code space) and written out again as Intel HEX reads back as the same image.
#include <cstdint>
#include <cstdio>
#include <string>
#include <variant>

#include "FuzzSupport.h"
#include "formats/IntelHex.h"

namespace {

// Builds one data-style line: ":", count, 16-bit address, type, data, then a checksum that makes
// all the bytes sum to 0 modulo 256. For example, one byte 0xAB at 0x0100 sums to
// 0x01+0x01+0x00+0x00+0xAB = 0xAD, which gives checksum 0x53.
std::string Record(std::uint32_t address, std::uint8_t type, const std::uint8_t* bytes,
                   std::size_t count) {
  char field[16];
  // Only the low byte survives the cast, so address >> 8 adds the high address byte and address
  // adds the low one.
  std::uint8_t sum = static_cast<std::uint8_t>(count + (address >> 8) + address + type);
  std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(count),
                static_cast<unsigned>(address & 0xFFFF), type);
  std::string line = field;
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(field, sizeof field, "%02X", bytes[i]);
    line += field;
    sum = static_cast<std::uint8_t>(sum + bytes[i]);
  }
  std::snprintf(field, sizeof field, "%02X\n", static_cast<std::uint8_t>(-sum));
  return line + field;
}

// Writes each segment as data records of at most 16 bytes, then the end record. No extended
// address records are written, which holds only because the checks before the call keep every
// segment below 0x10000.
std::string Write(const vardek::formats::HexImage& image) {
  std::string text;
  for (const auto& segment : image.segments) {
    for (std::size_t at = 0; at < segment.bytes.size(); at += 16) {
      const std::size_t count = std::min<std::size_t>(16, segment.bytes.size() - at);
      text += Record(segment.start + static_cast<std::uint32_t>(at), 0, segment.bytes.data() + at,
                     count);
    }
  }
  return text + ":00000001FF\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek::formats;
  const auto parsed = ParseIntelHex(std::string_view(reinterpret_cast<const char*>(data), size));
  const HexImage* image = std::get_if<HexImage>(&parsed);
  if (image == nullptr) {
    // A rejected text must come with a non-empty message.
    VARDEK_FUZZ_CHECK(!std::get<std::string>(parsed).empty());
    return 0;
  }
  std::size_t total = 0;
  std::uint32_t nextFree = 0;
  for (std::size_t i = 0; i < image->segments.size(); ++i) {
    const HexSegment& segment = image->segments[i];
    VARDEK_FUZZ_CHECK(!segment.bytes.empty());
    // Segments must be separated by at least one byte. For example, 4 bytes at 0x10 set nextFree
    // to 0x14, so the next segment must start at 0x15 or later.
    VARDEK_FUZZ_CHECK(i == 0 || segment.start > nextFree);  // neither overlapping nor touching
    nextFree = segment.start + static_cast<std::uint32_t>(segment.bytes.size());
    // An end of exactly 0x10000 is allowed: that segment's last byte is 0xFFFF.
    VARDEK_FUZZ_CHECK(nextFree <= 0x10000);
    total += segment.bytes.size();
  }
  VARDEK_FUZZ_CHECK(total == image->ByteCount());
  // Writing the image back out as Intel HEX and reading it again must give the same segments.
  const auto again = ParseIntelHex(Write(*image));
  const HexImage* copy = std::get_if<HexImage>(&again);
  VARDEK_FUZZ_CHECK(copy != nullptr && copy->segments.size() == image->segments.size());
  for (std::size_t i = 0; i < image->segments.size(); ++i) {
    VARDEK_FUZZ_CHECK(copy->segments[i].start == image->segments[i].start);
    VARDEK_FUZZ_CHECK(copy->segments[i].bytes == image->segments[i].bytes);
  }
  return 0;
}
