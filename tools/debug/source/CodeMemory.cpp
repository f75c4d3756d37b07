/*
 * Serves code bytes from a cache of 64-byte blocks read through TargetMemory, and builds decoded
 * instructions on top of it: InstructionAt reads the opcode, asks InstructionLength how many bytes
 * follow, fetches them and hands all of them to Decode.
 */
#include "debug/source/CodeMemory.h"

namespace vardek::debug::source {

std::optional<std::uint8_t> CodeMemory::Byte(std::uint16_t address) {
  // The block start rounds down to a multiple of kBlock, so address 0x1234 (0x1234 % 64 = 0x34)
  // lives in the block at 0x1200.
  const std::uint32_t start = address - address % kBlock;
  auto block = blocks_.find(start);
  if (block == blocks_.end()) {
    std::array<std::uint8_t, kBlock> bytes{};
    // A true result from Read is taken as failure; nothing is cached then, so a later call tries
    // the read again.
    if (memory_.Read(Space::Code, start, bytes)) return std::nullopt;
    block = blocks_.emplace(start, bytes).first;
  }
  return block->second[address - start];
}

std::optional<Instruction> CodeMemory::InstructionAt(std::uint16_t address,
                                                     const OperandNamer& namer) {
  std::array<std::uint8_t, 3> bytes{};
  const auto first = Byte(address);
  if (!first) return std::nullopt;
  bytes[0] = *first;
  const std::uint8_t length = InstructionLength(*first);
  // Operand bytes may cross into the next block, and each Byte call loads its own block; the cast
  // makes the address wrap past 0xFFFF.
  for (std::uint8_t i = 1; i < length; ++i) {
    const auto byte = Byte(static_cast<std::uint16_t>(address + i));
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return Decode(address, bytes, namer);
}

}  // namespace vardek::debug::source
