#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace vardek::debug::source {

// How an instruction passes control on.
enum class Flow : std::uint8_t {
  Next,             // to the following instruction
  Jump,             // to target only
  Branch,           // to target or the following instruction
  Call,             // to target, returning to the following instruction
  IndirectJump,     // JMP @A+DPTR: anywhere
  Return,           // RET
  ReturnInterrupt,  // RETI
  Break,            // the breakpoint opcode 0xA5
};

struct Instruction {
  std::uint16_t address = 0;
  std::uint8_t length = 1;
  std::array<std::uint8_t, 3> bytes{};
  std::string mnemonic;  // "mov"
  std::string operands;  // "A,0x3B <ticks>"
  Flow flow = Flow::Next;
  std::optional<std::uint16_t> target;  // jumps, branches and calls
  int stackDelta = 0;                   // PUSH +1, POP -1
  std::optional<std::uint8_t> written;  // the direct address the instruction writes, if any
  std::optional<std::uint8_t> read;     // the direct address it reads, if any
  std::uint16_t next() const { return static_cast<std::uint16_t>(address + length); }
  bool WritesSp() const { return written == 0x81; }
};

// Names for addresses the operands refer to: code (jump and call targets), direct data
// addresses and SFRs, and bit addresses. Empty: no name.
struct OperandNamer {
  std::function<std::string(std::uint16_t)> code;
  std::function<std::string(std::uint8_t)> direct;
  std::function<std::string(std::uint8_t)> bit;
};

// The length of the instruction that starts with opcode.
std::uint8_t InstructionLength(std::uint8_t opcode);
// Decodes the instruction at address from its bytes (as many as it needs; missing ones are 0).
Instruction Decode(std::uint16_t address, std::span<const std::uint8_t> bytes,
                   const OperandNamer& namer = {});
// "mov    A,0x3B <ticks>".
std::string FormatInstruction(const Instruction& instruction);
// The SFR and bit names every 8051 has ("SP", "ACC", "TI"), for addresses a program does not name.
std::string StandardSfrName(std::uint8_t address);
std::string StandardBitName(std::uint8_t bit);

}  // namespace vardek::debug::source
