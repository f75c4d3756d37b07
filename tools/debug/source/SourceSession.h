#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debug/Symbols.h"
#include "debug/source/CdbReader.h"
#include "debug/source/CodeMemory.h"
#include "debug/source/Expression.h"
#include "debug/source/Frames.h"
#include "debug/source/SourceStepper.h"
#include "debug/source/Values.h"

namespace vardek::debug::source {

// What the session needs of the debugger that drives the driver.
class TargetLink {
 public:
  virtual ~TargetLink() = default;
  virtual std::optional<Error> ReadMemory(Space space, std::uint32_t address,
                                          std::span<std::uint8_t> bytes) = 0;
  virtual std::optional<Error> WriteMemory(Space space, std::uint32_t address,
                                           std::span<const std::uint8_t> bytes) = 0;
  virtual std::optional<Error> WritePc(std::uint16_t pc) = 0;
  virtual bool StepInstruction() = 0;
  // A go till address with the user's breakpoints, their conditions and commands.
  virtual RunOutcome RunUntil(std::uint16_t address) = 0;
  virtual std::uint16_t Pc() = 0;
  virtual bool StopRequested() = 0;
};

// A code address a user named: "*0x7A", "compute.c:27", "27", "main".
struct CodeLocation {
  std::uint16_t address = 0;
  std::string description;            // "compute.c:27" or the function's name
  std::vector<std::uint16_t> others;  // further places of the same line
};

// The program's debug records and the state of the stopped target as the source level sees it:
// frames, the selected frame, names, values, lines and instructions.
class SourceSession : private TargetMemory, private RunControl, private EvaluationContext {
 public:
  SourceSession(TargetLink& link, const SymbolTable& symbols);

  // The .cdb beside a program (none: only the .map's names); forgets what the target showed.
  void UseProgram(const std::filesystem::path& program);
  void AddSourceDirectory(const std::filesystem::path& folder);
  bool hasDebugInfo() const { return !info_.empty(); }
  bool hasLines() const { return !info_.lines().empty(); }
  const DebugInfo& info() const { return info_; }
  // After a stop, a download or a write to memory: frames and values are read again.
  void TargetChanged();
  void CodeChanged();

  // --- places ---
  std::variant<CodeLocation, Error> ResolveCode(std::string_view text);
  // "0x007A <done+3>" only inside the function's extent (the symbol table's).
  std::string DescribeAddress(std::uint16_t address) const;
  // "compute.c:27", empty without a line record.
  std::string LineOf(std::uint16_t address) const;
  // The text of a source line, or none when the file is not found.
  std::optional<std::string> SourceLine(const std::string& file, std::uint32_t line);
  std::optional<std::filesystem::path> FindSource(const std::string& file);

  // --- frames ---
  const std::vector<Frame>& Frames();
  std::size_t selectedFrame() const { return selected_; }
  std::optional<Error> SelectFrame(std::size_t index);
  // "#1  0x00F1 <main+6> in main () at compute.c:38".
  std::string DescribeFrame(std::size_t index, bool withArguments);
  std::vector<const Variable*> FrameVariables(std::size_t index, bool parameters);

  // --- values ---
  std::variant<Value, Error> Evaluate(const Expression& expression);
  std::variant<Value, Error> EvaluateText(std::string_view text);
  std::string Show(Value& value, Format format, bool brief = false);
  // Reads an lvalue's bytes from the target.
  std::optional<Error> Load(Value& value) { return Fetch(value, *this); }
  std::variant<Value, Error> VariableValue(const Variable& variable, const Frame& frame);
  std::variant<TypePtr, Error> TypeOf(std::string_view text);
  // The value a function returns, from the registers SDCC returns it in.
  std::variant<Value, Error> ReturnValue(const Function& function);

  // --- running ---
  StepOutcome StepLine(LineMode mode);
  StepOutcome StepInstruction(bool over);
  StepOutcome Finish(std::size_t frame, const Function** finished);

  // --- instructions ---
  std::optional<Instruction> InstructionAt(std::uint16_t address);
  // "   0x007A <done>:  22           ret", with "=> " at the stop.
  std::string InstructionLine(const Instruction& instruction, bool atStop);

 private:
  // TargetMemory
  std::optional<std::string> Read(Space space, std::uint32_t address,
                                  std::span<std::uint8_t> bytes) override;
  std::optional<std::string> Write(Space space, std::uint32_t address,
                                   std::span<const std::uint8_t> bytes) override;
  std::optional<std::string> WritePc(std::uint16_t pc) override;
  // RunControl
  bool StepInstruction() override;
  RunOutcome RunUntil(std::uint16_t address) override;
  std::uint16_t Pc() override;
  std::optional<std::uint8_t> Sp() override;
  bool StopRequested() override;
  // EvaluationContext
  TargetMemory& memory() override { return *this; }
  std::variant<Value, Error> Name(std::string_view name) override;
  std::variant<Value, Error> Register(std::string_view name) override;
  const Aggregate* FindAggregate(std::string_view tag) override;

  std::string CurrentModule();
  std::string CurrentFile();
  std::optional<std::uint8_t> ReadByte(Space space, std::uint32_t address);
  std::string NameOfCode(std::uint16_t address) const;
  std::string NameOfData(Space space, std::uint32_t address) const;
  OperandNamer Namer() const;
  const Variable* VisibleLocal(const Frame& frame, std::string_view name) const;

  TargetLink& link_;
  const SymbolTable& symbols_;
  DebugInfo info_;
  CodeMemory code_;
  std::optional<std::filesystem::path> programFolder_;
  std::vector<std::filesystem::path> sourceFolders_;
  std::map<std::string, std::vector<std::string>> sourceCache_;
  std::optional<std::vector<Frame>> frames_;
  std::size_t selected_ = 0;
};

}  // namespace vardek::debug::source
