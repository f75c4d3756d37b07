#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debug/BreakpointList.h"
#include "debug/CommandParser.h"
#include "debug/Symbols.h"
#include "debug/source/Expression.h"
#include "debug/source/SourceSession.h"

namespace vardek::debug {

// How a run ended, as the debugger's run loop saw it.
struct RunStop {
  enum class Kind : std::uint8_t { Arrived, Breakpoint, Stopped, Failed, Gone };
  Kind kind = Kind::Stopped;
  int breakpoint = 0;
  bool temporary = false;
  std::string message;  // why it failed, or what to add to the stop
};

// The source-level commands: values and types, lines and stepping, frames, displays and
// instructions, on the program's .cdb.
class SourceCommands {
 public:
  // What the command layer lends.
  class Host {
   public:
    virtual ~Host() = default;
    virtual void Out(std::string_view text) = 0;
    virtual bool Fail(const std::string& message) = 0;
    virtual bool NeedSession() = 0;
    // A go, till an address when given, with the breakpoints' conditions and commands.
    virtual RunStop RunTarget(std::optional<std::uint16_t> till) = 0;
    // Around a command that runs the target in steps: Ctrl-C, stop and the time limit end it.
    virtual void Watch(bool on) = 0;
    // Whether one of them came since the outermost Watch began.
    virtual bool Interrupted() = 0;
    // Around a source-level step: watched as above, and the link's messages of each run and
    // step are summed up instead of shown one by one (a line can take hundreds).
    virtual void Quiet(bool on) = 0;
  };

  SourceCommands(Host& host, source::TargetLink& link, const SymbolTable& symbols,
                 BreakpointList& breakpoints);

  void UseProgram(const std::filesystem::path& program);
  // The target ran, was written or was reset: what it showed is read again.
  void TargetChanged() { session_.TargetChanged(); }
  void CodeChanged() { session_.CodeChanged(); }

  // The Source and Step kinds of commands.
  bool Execute(const Command& command);
  // A code location for break, go and the like: a function (after its prologue), FILE:LINE,
  // LINE, *ADDRESS, or a number or SPACE:ADDRESS as before.
  std::variant<source::CodeLocation, std::string> ResolveCode(const Location& location);
  // Whether a breakpoint's condition holds where the target stopped.
  std::variant<bool, std::string> ConditionHolds(const std::string& condition);
  // Checks a condition before a breakpoint takes it.
  std::optional<std::string> CheckCondition(const std::string& condition);
  // The stop as the user sees it: "headline 0x007A <done> at compute.c:22", the source line,
  // the instruction and the displays.
  void ShowStop(const std::string& headline);
  // Reports a run's end (headline: where it arrived; an interrupted run says "Stopped");
  // false when it failed.
  bool Report(const RunStop& stop, const std::string& headline);
  std::string DescribeAddress(std::uint16_t address) const {
    return session_.DescribeAddress(address);
  }
  std::string LineOf(std::uint16_t address) const { return session_.LineOf(address); }

 private:
  struct Display {
    int number = 0;
    source::Expression expression;
    source::Format format = source::Format::Natural;
  };

  bool Print(std::string_view word, std::string_view arguments);
  bool TypeCommand(bool expand, std::string_view arguments);
  bool SetVariable(std::string_view arguments);
  bool AddDisplay(std::string_view word, std::string_view arguments);
  bool Undisplay(std::string_view arguments);
  void ShowDisplays();
  bool InfoLocals(bool arguments);
  bool List(std::string_view arguments);
  bool Stepping(const Command& command);
  bool Finish();
  bool Until(std::string_view word, std::string_view arguments);
  bool Backtrace(std::string_view arguments);
  bool Frame(std::string_view word, std::string_view arguments);
  bool Condition(std::string_view arguments);
  bool Ignore(std::string_view arguments);
  bool Disassemble(std::string_view arguments);
  bool ExamineInstructions(std::string_view word, std::string_view arguments);
  bool Directory(std::string_view arguments);

  bool StepResult(const source::StepOutcome& outcome, const std::string& headline);
  template <typename Operation>
  source::StepOutcome Quietly(Operation operation);
  void ListLines(const std::string& file, std::uint32_t first, std::uint32_t last);
  std::variant<std::uint16_t, std::string> CodeAddress(std::string_view text);
  std::string ValueText(std::string_view expression, source::Format format);

  Host& host_;
  const SymbolTable& symbols_;
  BreakpointList& breakpoints_;
  source::SourceSession session_;
  std::vector<Display> displays_;
  int nextDisplay_ = 1;
  std::string listFile_;
  std::uint32_t listNext_ = 0;
  std::uint32_t listCenter_ = 0;  // after a stop: the stop's line, to list around
};

}  // namespace vardek::debug
