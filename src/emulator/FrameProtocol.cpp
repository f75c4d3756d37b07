/*
 * Builds emulator request frames and computes their CRC. BuildRequest writes start byte, command,
 * big-endian address and length, any write data, then the CRC of everything before it. FrameCrc
 * takes each byte as two nibbles, high first, through a 16-entry table built at compile time.
 */
#include "emulator/FrameProtocol.h"

#include "emulator/EmulatorCommands.h"

namespace vardek {
namespace {

// The polynomial's remainders of every nibble; the CRC advances four bits at a time.
constexpr std::array<std::uint16_t, 16> kNibbleTable = [] {
  std::array<std::uint16_t, 16> table{};
  for (std::uint16_t nibble = 0; nibble < 16; ++nibble) {
    // The nibble sits in the top four bits, so four shift-and-reduce steps give its full
    // remainder.
    std::uint16_t crc = static_cast<std::uint16_t>(nibble << 12);
    for (int bit = 0; bit < 4; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
    table[nibble] = crc;
  }
  return table;
}();

void PutBigEndian(std::uint8_t* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::uint16_t FrameCrc(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    for (const int shift : {4, 0}) {
      // The CRC's top nibble combined with the data nibble picks the entry; the shift moves the
      // rest up.
      const unsigned nibble = (static_cast<unsigned>(crc >> 12) ^ (bytes[i] >> shift)) & 0x0F;
      crc = static_cast<std::uint16_t>((crc << 4) ^ kNibbleTable[nibble]);
    }
  }
  return crc;
}

std::optional<RequestFrame> BuildRequest(int command, std::uint32_t address, int length,
                                         const std::uint8_t* data) {
  // A read sends no data, but its length field still says how many bytes it asks for.
  const int dataBytes = IsReadCommand(command) ? 0 : length;
  // The length must fit two bytes, and the data at most 518 bytes (528 minus 10 of overhead).
  if (length < 0 || length > 0xFFFF || dataBytes > kMaxRequestData) return std::nullopt;
  if (dataBytes > 0 && data == nullptr) return std::nullopt;
  RequestFrame frame;
  std::uint8_t* out = frame.bytes.data();
  out[0] = kFrameStart;
  out[1] = static_cast<std::uint8_t>(command);
  PutBigEndian(out + 2, address, 4);
  PutBigEndian(out + 6, static_cast<std::uint32_t>(length), 2);
  for (int i = 0; i < dataBytes; ++i) out[8 + i] = data[i];
  // A read puts the CRC at 8, giving 10 bytes; a 4-byte write puts it at 12, giving 14.
  const int crcAt = 8 + dataBytes;
  PutBigEndian(out + crcAt, FrameCrc(out, static_cast<std::size_t>(crcAt)), 2);
  frame.size = crcAt + 2;
  return frame;
}

}  // namespace vardek
