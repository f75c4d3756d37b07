/*
 * Turns 8051 machine code into text and flow facts. Lookup maps an opcode to a mnemonic, a byte
 * length, up to three operand shapes and a Flow kind. Decode walks those shapes, taking operand
 * bytes in order and naming each one through the caller's OperandNamer or the standard SFR and bit
 * tables. While doing so it records the jump target, the direct byte read or written, and the
 * stack change of push and pop. InstructionLength exposes Lookup's length so callers can fetch the
 * right number of bytes before decoding, and FormatInstruction lays the result out in columns.
 */
#include "debug/source/Disassembler.h"

#include <cstdio>

namespace vardek::debug::source {
namespace {

// The width is passed through %0*X, so Hex(0x5, 2) gives "0x05" and Hex(0x1234, 4) gives "0x1234".
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// With a name the result reads like "0x30 <count>"; with an empty name it is the number alone.
std::string Named(const std::string& number, const std::string& name) {
  return name.empty() ? number : number + " <" + name + ">";
}

// Operand shapes of the instruction table.
enum Op : std::uint8_t {
  kNone,
  kA,
  kAB,
  kC,
  kDptr,
  kAtDptr,
  kAtADptr,
  kAtAPc,
  // The register number comes from the opcode's low three bits.
  kRn,
  // The register comes from the opcode's low bit, R0 or R1.
  kAtRi,
  kImm8,
  kImm16,
  kDirect,
  kDirect2 /* the second direct of MOV direct,direct */,
  kBit,
  kNotBit,
  kRel,
  kAddr11,
  kAddr16,
};

// The length counts the opcode byte. The operands a, b and c are in printed order, and the first
// kNone ends the list.
struct Entry {
  const char* mnemonic;
  std::uint8_t length;
  Op a, b, c;
  Flow flow;
};

// The row of opcode from its high nibble pattern; register forms use the low bits.
Entry Lookup(std::uint8_t opcode) {
  const std::uint8_t low = opcode & 0x0F;
  const std::uint8_t high = opcode >> 4;
  // The mask matches the eight opcodes 0x01, 0x21 … 0xE1 (and 0x11 … 0xF1 for acall). Their top
  // three bits are the high bits of the 11-bit target, so these must be tested before the nibble
  // tables.
  if ((opcode & 0x1F) == 0x01) return {"ajmp", 2, kAddr11, kNone, kNone, Flow::Jump};
  if ((opcode & 0x1F) == 0x11) return {"acall", 2, kAddr11, kNone, kNone, Flow::Call};
  // Rows whose columns 6-F are the @Ri and Rn forms of one operation.
  struct Row {
    const char* mnemonic;
    Op first;  // A, or none for INC/DEC
    bool hasFirst;
  };
  // This is indexed by the high nibble. Only rows 0 and 1 and the rows that reach the default case
  // (2–6, 9, C) read it; the other rows have their own cases below.
  static constexpr Row kRegisterRows[16] = {
      {"inc", kNone, false}, {"dec", kNone, false},  {"add", kA, true},     {"addc", kA, true},
      {"orl", kA, true},     {"anl", kA, true},      {"xrl", kA, true},     {"mov", kNone, false},
      {"mov", kNone, false}, {"subb", kA, true},     {"mov", kNone, false}, {"cjne", kNone, false},
      {"xch", kA, true},     {"djnz", kNone, false}, {"mov", kA, true},     {"mov", kNone, false},
  };
  // Low nibbles 6 and 7 are the @R0/@R1 forms, and 8–F are R0–R7. For example, 0xE9 has high
  // nibble E and low nibble 9, which gives mov A,R1.
  if (low >= 6) {
    const Op reg = low >= 8 ? kRn : kAtRi;
    switch (high) {
      case 0x0:
      case 0x1: return {kRegisterRows[high].mnemonic, 1, reg, kNone, kNone, Flow::Next};
      case 0x7: return {"mov", 2, reg, kImm8, kNone, Flow::Next};
      case 0x8: return {"mov", 2, kDirect, reg, kNone, Flow::Next};
      case 0xA: return {"mov", 2, reg, kDirect, kNone, Flow::Next};
      case 0xB: return {"cjne", 3, reg, kImm8, kRel, Flow::Branch};
      case 0xD:
        // In row D only the @Ri columns are xchd; the Rn columns are djnz Rn,rel.
        if (low < 8) return {"xchd", 1, kA, reg, kNone, Flow::Next};
        return {"djnz", 2, reg, kRel, kNone, Flow::Branch};
      case 0xE: return {"mov", 1, kA, reg, kNone, Flow::Next};
      case 0xF: return {"mov", 1, reg, kA, kNone, Flow::Next};
      default: return {kRegisterRows[high].mnemonic, 1, kA, reg, kNone, Flow::Next};
    }
  }
  // Only opcodes with a low nibble of 0–5 reach this switch. Any opcode not listed decodes as "?"
  // with length 1, so a walk through code still advances one byte.
  switch (opcode) {
    case 0x00: return {"nop", 1, kNone, kNone, kNone, Flow::Next};
    case 0x02: return {"ljmp", 3, kAddr16, kNone, kNone, Flow::Jump};
    case 0x03: return {"rr", 1, kA, kNone, kNone, Flow::Next};
    case 0x04: return {"inc", 1, kA, kNone, kNone, Flow::Next};
    case 0x05: return {"inc", 2, kDirect, kNone, kNone, Flow::Next};
    case 0x10: return {"jbc", 3, kBit, kRel, kNone, Flow::Branch};
    case 0x12: return {"lcall", 3, kAddr16, kNone, kNone, Flow::Call};
    case 0x13: return {"rrc", 1, kA, kNone, kNone, Flow::Next};
    case 0x14: return {"dec", 1, kA, kNone, kNone, Flow::Next};
    case 0x15: return {"dec", 2, kDirect, kNone, kNone, Flow::Next};
    case 0x20: return {"jb", 3, kBit, kRel, kNone, Flow::Branch};
    case 0x22: return {"ret", 1, kNone, kNone, kNone, Flow::Return};
    case 0x23: return {"rl", 1, kA, kNone, kNone, Flow::Next};
    case 0x24: return {"add", 2, kA, kImm8, kNone, Flow::Next};
    case 0x25: return {"add", 2, kA, kDirect, kNone, Flow::Next};
    case 0x30: return {"jnb", 3, kBit, kRel, kNone, Flow::Branch};
    case 0x32: return {"reti", 1, kNone, kNone, kNone, Flow::ReturnInterrupt};
    case 0x33: return {"rlc", 1, kA, kNone, kNone, Flow::Next};
    case 0x34: return {"addc", 2, kA, kImm8, kNone, Flow::Next};
    case 0x35: return {"addc", 2, kA, kDirect, kNone, Flow::Next};
    case 0x40: return {"jc", 2, kRel, kNone, kNone, Flow::Branch};
    case 0x42: return {"orl", 2, kDirect, kA, kNone, Flow::Next};
    case 0x43: return {"orl", 3, kDirect, kImm8, kNone, Flow::Next};
    case 0x44: return {"orl", 2, kA, kImm8, kNone, Flow::Next};
    case 0x45: return {"orl", 2, kA, kDirect, kNone, Flow::Next};
    case 0x50: return {"jnc", 2, kRel, kNone, kNone, Flow::Branch};
    case 0x52: return {"anl", 2, kDirect, kA, kNone, Flow::Next};
    case 0x53: return {"anl", 3, kDirect, kImm8, kNone, Flow::Next};
    case 0x54: return {"anl", 2, kA, kImm8, kNone, Flow::Next};
    case 0x55: return {"anl", 2, kA, kDirect, kNone, Flow::Next};
    case 0x60: return {"jz", 2, kRel, kNone, kNone, Flow::Branch};
    case 0x62: return {"xrl", 2, kDirect, kA, kNone, Flow::Next};
    case 0x63: return {"xrl", 3, kDirect, kImm8, kNone, Flow::Next};
    case 0x64: return {"xrl", 2, kA, kImm8, kNone, Flow::Next};
    case 0x65: return {"xrl", 2, kA, kDirect, kNone, Flow::Next};
    case 0x70: return {"jnz", 2, kRel, kNone, kNone, Flow::Branch};
    case 0x72: return {"orl", 2, kC, kBit, kNone, Flow::Next};
    case 0x73: return {"jmp", 1, kAtADptr, kNone, kNone, Flow::IndirectJump};
    case 0x74: return {"mov", 2, kA, kImm8, kNone, Flow::Next};
    case 0x75: return {"mov", 3, kDirect, kImm8, kNone, Flow::Next};
    case 0x80: return {"sjmp", 2, kRel, kNone, kNone, Flow::Jump};
    case 0x82: return {"anl", 2, kC, kBit, kNone, Flow::Next};
    case 0x83: return {"movc", 1, kA, kAtAPc, kNone, Flow::Next};
    case 0x84: return {"div", 1, kAB, kNone, kNone, Flow::Next};
    case 0x85: return {"mov", 3, kDirect2, kDirect, kNone, Flow::Next};
    case 0x90: return {"mov", 3, kDptr, kImm16, kNone, Flow::Next};
    case 0x92: return {"mov", 2, kBit, kC, kNone, Flow::Next};
    case 0x93: return {"movc", 1, kA, kAtADptr, kNone, Flow::Next};
    case 0x94: return {"subb", 2, kA, kImm8, kNone, Flow::Next};
    case 0x95: return {"subb", 2, kA, kDirect, kNone, Flow::Next};
    case 0xA0: return {"orl", 2, kC, kNotBit, kNone, Flow::Next};
    case 0xA2: return {"mov", 2, kC, kBit, kNone, Flow::Next};
    case 0xA3: return {"inc", 1, kDptr, kNone, kNone, Flow::Next};
    case 0xA4: return {"mul", 1, kAB, kNone, kNone, Flow::Next};
    case 0xA5: return {"bpt", 1, kNone, kNone, kNone, Flow::Break};
    case 0xB0: return {"anl", 2, kC, kNotBit, kNone, Flow::Next};
    case 0xB2: return {"cpl", 2, kBit, kNone, kNone, Flow::Next};
    case 0xB3: return {"cpl", 1, kC, kNone, kNone, Flow::Next};
    case 0xB4: return {"cjne", 3, kA, kImm8, kRel, Flow::Branch};
    case 0xB5: return {"cjne", 3, kA, kDirect, kRel, Flow::Branch};
    case 0xC0: return {"push", 2, kDirect, kNone, kNone, Flow::Next};
    case 0xC2: return {"clr", 2, kBit, kNone, kNone, Flow::Next};
    case 0xC3: return {"clr", 1, kC, kNone, kNone, Flow::Next};
    case 0xC4: return {"swap", 1, kA, kNone, kNone, Flow::Next};
    case 0xC5: return {"xch", 2, kA, kDirect, kNone, Flow::Next};
    case 0xD0: return {"pop", 2, kDirect, kNone, kNone, Flow::Next};
    case 0xD2: return {"setb", 2, kBit, kNone, kNone, Flow::Next};
    case 0xD3: return {"setb", 1, kC, kNone, kNone, Flow::Next};
    case 0xD4: return {"da", 1, kA, kNone, kNone, Flow::Next};
    case 0xD5: return {"djnz", 3, kDirect, kRel, kNone, Flow::Branch};
    case 0xE0: return {"movx", 1, kA, kAtDptr, kNone, Flow::Next};
    case 0xE2:
    // Both opcodes share one entry; Decode picks R0 or R1 from the opcode's low bit.
    case 0xE3: return {"movx", 1, kA, kAtRi, kNone, Flow::Next};
    case 0xE4: return {"clr", 1, kA, kNone, kNone, Flow::Next};
    case 0xE5: return {"mov", 2, kA, kDirect, kNone, Flow::Next};
    case 0xF0: return {"movx", 1, kAtDptr, kA, kNone, Flow::Next};
    case 0xF2:
    case 0xF3: return {"movx", 1, kAtRi, kA, kNone, Flow::Next};
    case 0xF4: return {"cpl", 1, kA, kNone, kNone, Flow::Next};
    case 0xF5: return {"mov", 2, kDirect, kA, kNone, Flow::Next};
    default: return {"?", 1, kNone, kNone, kNone, Flow::Next};
  }
}

// Instructions that change their direct operand (the first operand is the destination).
bool WritesFirstDirect(std::uint8_t opcode, Op first) {
  // The caller only asks this for a direct operand in first position, so "mov A,direct" records
  // its direct as read.
  if (first != kDirect && first != kDirect2) return false;
  switch (opcode) {
    // cjne only compares its direct and push only copies it, so neither changes it; every other
    // first-position direct (inc, orl, pop, djnz, mov …) is a destination.
    case 0xB5:  // cjne A,direct
    case 0xC0:  // push direct reads it
      return false;
    default: return true;
  }
}

// Each entry pairs a one-character string, whose character is the address, with its name; the
// lookups below scan the table linearly.
constexpr const char* kSfrNames[][2] = {
    {"\x80", "P0"},   {"\x81", "SP"},   {"\x82", "DPL"},  {"\x83", "DPH"},  {"\x87", "PCON"},
    {"\x88", "TCON"}, {"\x89", "TMOD"}, {"\x8A", "TL0"},  {"\x8B", "TL1"},  {"\x8C", "TH0"},
    {"\x8D", "TH1"},  {"\x90", "P1"},   {"\x98", "SCON"}, {"\x99", "SBUF"}, {"\xA0", "P2"},
    {"\xA8", "IE"},   {"\xB0", "P3"},   {"\xB8", "IP"},   {"\xD0", "PSW"},  {"\xE0", "ACC"},
    {"\xF0", "B"},
};

constexpr const char* kBitNames[][2] = {
    {"\x88", "IT0"}, {"\x89", "IE0"}, {"\x8A", "IT1"}, {"\x8B", "IE1"}, {"\x8C", "TR0"},
    {"\x8D", "TF0"}, {"\x8E", "TR1"}, {"\x8F", "TF1"}, {"\x98", "RI"},  {"\x99", "TI"},
    {"\x9A", "RB8"}, {"\x9B", "TB8"}, {"\x9C", "REN"}, {"\x9D", "SM2"}, {"\x9E", "SM1"},
    {"\x9F", "SM0"}, {"\xA8", "EX0"}, {"\xA9", "ET0"}, {"\xAA", "EX1"}, {"\xAB", "ET1"},
    {"\xAC", "ES"},  {"\xAF", "EA"},  {"\xB8", "PX0"}, {"\xB9", "PT0"}, {"\xBA", "PX1"},
    {"\xBB", "PT1"}, {"\xBC", "PS"},  {"\xD0", "P"},   {"\xD1", "F1"},  {"\xD2", "OV"},
    {"\xD3", "RS0"}, {"\xD4", "RS1"}, {"\xD5", "F0"},  {"\xD6", "AC"},  {"\xD7", "CY"},
};

}  // namespace

// This returns empty when the address is not in the table. Decode consults it only for direct
// addresses from 0x80 up, because lower direct addresses are internal RAM.
std::string StandardSfrName(std::uint8_t address) {
  for (const auto& entry : kSfrNames)
    if (static_cast<std::uint8_t>(entry[0][0]) == address) return entry[1];
  return {};
}

// Unlike SFR names, Decode falls back to this table for every bit address.
std::string StandardBitName(std::uint8_t bit) {
  for (const auto& entry : kBitNames)
    if (static_cast<std::uint8_t>(entry[0][0]) == bit) return entry[1];
  return {};
}

// The opcode alone determines the length, so a caller can read exactly this many bytes before
// calling Decode.
std::uint8_t InstructionLength(std::uint8_t opcode) { return Lookup(opcode).length; }

Instruction Decode(std::uint16_t address, std::span<const std::uint8_t> bytes,
                   const OperandNamer& namer) {
  Instruction instruction;
  instruction.address = address;
  // At most three bytes are copied; any missing from a shorter span stay zero.
  for (std::size_t i = 0; i < 3 && i < bytes.size(); ++i) instruction.bytes[i] = bytes[i];
  const std::uint8_t opcode = instruction.bytes[0];
  const Entry entry = Lookup(opcode);
  instruction.length = entry.length;
  instruction.mnemonic = entry.mnemonic;
  instruction.flow = entry.flow;
  // Relative and 11-bit targets are computed from this value, not from address.
  const std::uint16_t next = instruction.next();
  std::size_t operandByte = 1;  // the next operand byte to take
  // Operand bytes are handed out in encoding order. Past the instruction's length take yields 0,
  // so it never reads beyond the instruction.
  auto take = [&]() -> std::uint8_t {
    return operandByte < instruction.length ? instruction.bytes[operandByte++] : 0;
  };
  // A name from the caller wins; otherwise the standard SFR names apply, but only from 0x80 up.
  auto direct = [&](std::uint8_t at) {
    std::string name = namer.direct ? namer.direct(at) : std::string();
    if (name.empty() && at >= 0x80) name = StandardSfrName(at);
    return Named(Hex(at, 2), name);
  };
  auto bit = [&](std::uint8_t at) {
    std::string name = namer.bit ? namer.bit(at) : std::string();
    if (name.empty()) name = StandardBitName(at);
    return Named(Hex(at, 2), name);
  };
  // As a side effect every call, jump or branch operand stores its destination in
  // instruction.target.
  auto code = [&](std::uint16_t at) {
    instruction.target = at;
    return Named(Hex(at, 4), namer.code ? namer.code(at) : std::string());
  };
  // MOV direct,direct carries the source first.
  std::uint8_t source = 0, destination = 0;
  // The encoding stores the source before the destination, but the text prints the destination
  // first, so both are read up front. For example, 85 30 40 becomes "mov 0x40,0x30", with 0x40
  // written and 0x30 read.
  if (opcode == 0x85) {
    source = take();
    destination = take();
  }
  std::string operands;
  int index = 0;
  for (Op op : {entry.a, entry.b, entry.c}) {
    // The first kNone ends the operand list.
    if (op == kNone) break;
    std::string text;
    switch (op) {
      case kA: text = "A"; break;
      case kAB: text = "AB"; break;
      case kC: text = "C"; break;
      case kDptr: text = "DPTR"; break;
      case kAtDptr: text = "@DPTR"; break;
      case kAtADptr: text = "@A+DPTR"; break;
      case kAtAPc: text = "@A+PC"; break;
      // The register is the opcode's low three bits, so 0xEF prints R7.
      case kRn: text = "R" + std::to_string(opcode & 7); break;
      case kAtRi: text = "@R" + std::to_string(opcode & 1); break;
      case kImm8: text = "#" + Hex(take(), 2); break;
      case kImm16: {
        const std::uint8_t high = take();
        text = "#" + Hex(static_cast<unsigned>(high << 8 | take()), 4);
        break;
      }
      case kDirect: {
        // A direct counts as written only in first position and only when WritesFirstDirect
        // agrees. For example, 0xF5 (mov direct,A) marks it written and 0xE5 (mov A,direct) marks
        // it read.
        const std::uint8_t at = opcode == 0x85 ? source : take();
        if (index == 0 && WritesFirstDirect(opcode, op))
          instruction.written = at;
        else
          instruction.read = at;
        text = direct(at);
        break;
      }
      case kDirect2:
        instruction.written = destination;
        text = direct(destination);
        break;
      case kBit: text = bit(take()); break;
      case kNotBit: text = "/" + bit(take()); break;
      case kRel: {
        // The offset is signed: with next at 0x0102, the byte 0xFE (-2) targets 0x0100. The 16-bit
        // cast wraps at the ends of code memory.
        const auto offset = static_cast<std::int8_t>(take());
        text = code(static_cast<std::uint16_t>(next + offset));
        break;
      }
      case kAddr11:
        // The target keeps the top five bits of next and takes three bits from the opcode and
        // eight from the operand. For example, opcode 0x21 with next 0x0802 and operand 0x34 gives
        // 0x0800 | 0x100 | 0x34 = 0x0934.
        text = code(static_cast<std::uint16_t>((next & 0xF800) | ((opcode & 0xE0) << 3) | take()));
        break;
      case kAddr16: {
        // The high byte is encoded first.
        const std::uint8_t high = take();
        text = code(static_cast<std::uint16_t>(high << 8 | take()));
        break;
      }
      case kNone: break;
    }
    // A comma goes before every operand but the first.
    if (index++ > 0) operands += ",";
    operands += text;
  }
  instruction.operands = operands;
  // Only push and pop set stackDelta here; all other instructions keep the default.
  if (opcode == 0xC0) instruction.stackDelta = 1;
  if (opcode == 0xD0) instruction.stackDelta = -1;
  return instruction;
}

std::string FormatInstruction(const Instruction& instruction) {
  std::string text = instruction.mnemonic;
  if (!instruction.operands.empty()) {
    // The mnemonic is padded to at least seven columns, and always by at least one space. For
    // example, "mov" gets four spaces and then the operands; with no operands nothing is added.
    text.resize(std::max<std::size_t>(text.size() + 1, 7), ' ');
    text += instruction.operands;
  }
  return text;
}

}  // namespace vardek::debug::source
