#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "debug/Symbols.h"
#include "debug/source/Types.h"

namespace vardek::debug::source {

// The target's memory as the engine sees it; the debugger reads through the driver.
class TargetMemory {
 public:
  virtual ~TargetMemory() = default;
  // An error text when the target did not give the bytes.
  virtual std::optional<std::string> Read(Space space, std::uint32_t address,
                                          std::span<std::uint8_t> bytes) = 0;
  virtual std::optional<std::string> Write(Space space, std::uint32_t address,
                                           std::span<const std::uint8_t> bytes) = 0;
  // The program counter is no memory cell: only the driver sets it.
  virtual std::optional<std::string> WritePc(std::uint16_t /*pc*/) {
    return std::string("the program counter cannot be changed here");
  }
};

// One byte of a value kept apart from the others (registers, the halves of a 16-bit SFR).
struct ByteCell {
  Space space = Space::Data;
  std::uint8_t address = 0;
};

// Where an lvalue lives.
struct Place {
  enum class Kind : std::uint8_t { Memory, Cells, Bit, Register };
  Kind kind = Kind::Memory;
  Space space = Space::Data;    // Memory
  std::uint32_t address = 0;    // Memory: start; Bit: the bit address
  std::vector<ByteCell> cells;  // Cells: least significant first
  std::string registerName;     // Register: a CPU register that only the driver can change

  static Place Memory(Space space, std::uint32_t address);
  static Place Bit(std::uint8_t bitAddress);
  Place Offset(std::uint32_t bytes) const;  // Memory and Cells
  std::string Describe() const;             // "xdata:0x0014", "R6,R7", "bit 0x20.3"
};

using Error = std::string;

struct Value {
  TypePtr type;
  std::optional<Place> place;
  std::vector<std::uint8_t> bytes;  // little-endian contents; filled by Fetch for lvalues
  bool fetched = false;
  std::string note;  // why a value is incomplete, shown after it

  static Value Integer(TypePtr type, std::int64_t number);
  static Value Float(double number);
  static Value At(TypePtr type, Place place);
};

// Reads an lvalue's bytes (at most limit bytes of a large array); nothing for an rvalue.
std::optional<Error> Fetch(Value& value, TargetMemory& memory, std::uint32_t limit = 0x10000);
// Stores bytes (of the value's own size) into its place.
std::optional<Error> Store(const Value& value, std::span<const std::uint8_t> bytes,
                           TargetMemory& memory);

// Numbers out of fetched scalars, as C converts them.
std::int64_t AsInteger(const Value& value);
double AsFloat(const Value& value);
bool IsFloatValue(const Value& value);
// The bytes of a number converted to type (integers truncate, floats round as C does).
std::vector<std::uint8_t> Encode(const Type& type, std::int64_t integer, double floating,
                                 bool fromFloat);

// What a pointer value points at; an error for a generic pointer with an unknown space tag.
struct Target {
  Space space = Space::Data;
  std::uint32_t address = 0;
  bool pdata = false;  // the address is an offset in the page P2 selects
};
std::variant<Target, Error> PointerTarget(const Value& pointer);
// A generic pointer's bytes to an address in a space.
std::vector<std::uint8_t> GenericPointer(Space space, std::uint32_t address);

enum class Format : char {
  Natural = 0,
  Hex = 'x',
  Decimal = 'd',
  Unsigned = 'u',
  Char = 'c',
  Binary = 't'
};
// Names a code or data address for pointer values ("<main+3>", "<counter>"); empty for none.
using AddressNamer = std::function<std::string(Space space, std::uint32_t address)>;

// The value as print shows it: "-5 (0xFFFB)", "1.5", "{x = 3, y = -4}", "\"hello\"",
// "(struct point __xdata *) 0x0014 <xpt>". Values inside arrays and structs are fetched as
// needed.
// brief leaves out what print adds at the top (the hex of a number), for lists of arguments.
std::string FormatValue(Value& value, TargetMemory& memory, Format format,
                        const AddressNamer& namer = {}, bool brief = false);

}  // namespace vardek::debug::source
