#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/source/Types.h"

namespace vardek::debug::source {

// The memory a symbol lives in, after SDCC's address space letters.
enum class Storage : std::uint8_t {
  Code,      // C, D
  Data,      // E: internal RAM, direct
  Idata,     // G: internal RAM, indirect
  Xdata,     // F
  Pdata,     // P: one page of external RAM
  Bit,       // H: a bit in the bit-addressable RAM
  Sfr,       // I
  Sbit,      // J
  Register,  // R: R0..R7 of the register bank
  Stack,     // B: internal stack, relative to the frame pointer
  Unknown,   // Z and anything else
};

enum class Scope : std::uint8_t { Global, File, Local };

struct Variable {
  Scope scope = Scope::Global;
  std::string module;    // File and Local scope
  std::string function;  // Local scope
  std::string name;
  int level = 0;
  int block = 0;
  TypePtr type;  // null when the records give none (SDCC writes none for overlaid locals)
  Storage storage = Storage::Unknown;
  int stackOffset = 0;                 // Stack: from the frame pointer
  std::vector<std::string> registers;  // Register: least significant byte first ("r6", "r7")
  std::optional<std::uint32_t> address;
  bool parameter = false;  // best knowledge: named in the function's parameter list
};

struct Function {
  std::string name;
  std::string module;
  bool fileScope = false;  // static
  TypePtr type;            // a function type; target is the result
  std::optional<std::uint16_t> start;
  std::optional<std::uint16_t> end;  // the address of its last instruction (the final return)
  bool interrupt = false;
  int interruptNumber = 0;
  int registerBank = 0;
  bool Contains(std::uint32_t address) const {
    return start && end && address >= *start && address <= *end;
  }
};

struct LineRecord {
  std::string file;
  std::uint32_t line = 0;
  int level = 0;
  int block = 0;
  std::uint16_t address = 0;
};

// Everything SDCC's .cdb says about a program: functions with their extents, variables of every
// scope with their types and places, struct and union definitions, and the line records.
class DebugInfo {
 public:
  DebugInfo() = default;
  DebugInfo(DebugInfo&&) = default;
  DebugInfo& operator=(DebugInfo&&) = default;
  DebugInfo(const DebugInfo&) = delete;  // types point into its definitions
  DebugInfo& operator=(const DebugInfo&) = delete;

  const std::vector<Function>& functions() const { return functions_; }
  const std::vector<Variable>& variables() const { return variables_; }
  const std::vector<LineRecord>& lines() const { return lines_; }  // by address
  const std::vector<std::string>& modules() const { return modules_; }
  bool empty() const { return functions_.empty() && variables_.empty(); }

  // The function whose extent holds the address.
  const Function* FunctionAt(std::uint32_t address) const;
  // A static of module first, then a global, then a static of any module.
  const Function* FindFunction(std::string_view name, std::string_view module = {}) const;
  const Variable* FindGlobal(std::string_view name, std::string_view module = {}) const;
  // Locals and parameters of a function, in record order.
  std::vector<const Variable*> LocalsOf(const Function& function) const;
  const Aggregate* FindAggregate(std::string_view tag, std::string_view module = {}) const;
  // The line record that covers an address: the last one at or before it inside the same
  // function; none outside functions with line records.
  const LineRecord* LineAt(std::uint32_t address) const;
  // The addresses where a line begins (a line may be split by the compiler).
  std::vector<std::uint16_t> AddressesOf(std::string_view file, std::uint32_t line) const;
  // The first line at or after line in file that has code, with its addresses.
  std::optional<std::uint32_t> NextLineWithCode(std::string_view file, std::uint32_t line) const;
  // Where a function's body begins: the first line record after its opening line.
  std::optional<std::uint16_t> BodyStart(const Function& function) const;
  std::vector<std::string> Files() const;
  // The end records give the address of a function's closing line; its code (the epilogue)
  // runs on to the return instruction, which the program's bytes show.
  void ExtendEndsToReturns(
      const std::function<std::optional<std::uint8_t>(std::uint16_t)>& codeByte);

 private:
  friend class CdbBuilder;
  std::vector<Function> functions_;
  std::vector<Variable> variables_;
  std::vector<LineRecord> lines_;
  std::vector<std::string> modules_;
  std::deque<Aggregate> aggregates_;  // stable addresses: types point at them
};

// Reads the text of a .cdb. Lines it does not understand are skipped.
DebugInfo ReadCdb(std::string_view text);
// SDCC 4.2 gives bit variables no linker record; its relocated listing (.rst) has their
// addresses. The result is "L:" records for ReadCdb.
std::string BitRecordsFromListing(std::string_view rst);

}  // namespace vardek::debug::source
