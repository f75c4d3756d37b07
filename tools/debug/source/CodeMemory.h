#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "debug/source/Disassembler.h"
#include "debug/source/Values.h"

namespace vardek::debug::source {

// The target's code bytes, read through the driver in blocks and kept until the program changes.
class CodeMemory {
 public:
  explicit CodeMemory(TargetMemory& memory) : memory_(memory) {}

  std::optional<std::uint8_t> Byte(std::uint16_t address);
  // The instruction at address; none when the code could not be read.
  std::optional<Instruction> InstructionAt(std::uint16_t address, const OperandNamer& namer = {});
  // After a download or a write into code memory.
  void Forget() { blocks_.clear(); }

 private:
  static constexpr std::uint32_t kBlock = 64;
  TargetMemory& memory_;
  std::map<std::uint32_t, std::array<std::uint8_t, kBlock>> blocks_;
};

}  // namespace vardek::debug::source
