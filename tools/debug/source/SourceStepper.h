#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "debug/source/CdbReader.h"
#include "debug/source/CodeMemory.h"
#include "debug/source/Values.h"

namespace vardek::debug::source {

enum class RunOutcome : std::uint8_t {
  Arrived,           // at the address asked for
  StoppedElsewhere,  // a breakpoint or the user stopped the run first
  Failed,            // the driver did not run the target (no breakpoint slot, target gone)
};

// The run control the stepper drives: the driver's step and go-till, and the stop state.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // One instruction; false when the driver failed it.
  virtual bool StepInstruction() = 0;
  // Runs until address; user breakpoints stop it on the way.
  virtual RunOutcome RunUntil(std::uint16_t address) = 0;
  virtual std::uint16_t Pc() = 0;
  virtual std::optional<std::uint8_t> Sp() = 0;
  // Ctrl-C or the time limit of a go.
  virtual bool StopRequested() = 0;
};

enum class LineMode : std::uint8_t { Into, Over, Until };

struct StepOutcome {
  enum class Kind : std::uint8_t { Done, StoppedElsewhere, Interrupted, Failed, TooLong };
  Kind kind = Kind::Done;
  std::string note;  // said to the user after the stop ("no line information ...")
};

// Steps by source line and by instruction: calls run at full speed where they are stepped over,
// interrupts that come in during a step run to their return, recursion is told apart by SP.
class SourceStepper {
 public:
  // Single steps allowed for one command before it gives up.
  static constexpr unsigned kStepLimit = 200000;

  SourceStepper(const DebugInfo& info, CodeMemory& code, TargetMemory& memory, RunControl& run)
      : info_(info), code_(code), memory_(memory), run_(run) {}

  StepOutcome Line(LineMode mode);
  // stepi (over false: exactly what the chip does, an interrupt call included) and nexti.
  StepOutcome ByInstruction(bool over);
  // Runs to a return address until SP shows the frame that made the call (finish).
  StepOutcome RunPast(std::uint16_t address, std::uint8_t expectedSp);

 private:
  // One instruction; calls run through when overCalls, interrupt entries always run through.
  StepOutcome StepOne(bool overCalls);
  bool InterruptEntered(const source::Instruction& instruction, std::uint16_t after) const;
  // The addresses of the line record covering pc: [first, end).
  std::pair<std::uint16_t, std::uint32_t> RangeOf(std::uint16_t pc) const;
  bool LineStartsAt(std::uint16_t pc) const;

  const DebugInfo& info_;
  CodeMemory& code_;
  TargetMemory& memory_;
  RunControl& run_;
  unsigned steps_ = 0;
};

}  // namespace vardek::debug::source
