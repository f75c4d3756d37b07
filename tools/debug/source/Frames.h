#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "debug/source/CdbReader.h"
#include "debug/source/CodeMemory.h"
#include "debug/source/Values.h"

namespace vardek::debug::source {

// What is known of the stack at one instruction of a function.
struct StackPoint {
  std::optional<int> depth;          // SP minus the SP at the function's entry
  bool framePointer = false;         // the frame pointer holds the entry SP + 1 (reentrant frames)
  bool callerBpSaved = false;        // the caller's frame pointer is saved at the entry SP + 1
  std::optional<int> accumulatorSp;  // A holds SP (at this depth) for the next move
};

// Follows a function's code from its entry, as far as its jumps can be followed, and finds the
// stack depth at each instruction: the pushes and pops since the entry, and the frame pointer of
// SDCC's reentrant functions ("push _bp; mov _bp,sp" or "push _bp; mov a,sp; mov _bp,a").
class StackAnalysis {
 public:
  static StackAnalysis Run(std::uint16_t start, std::uint32_t limit, CodeMemory& code);
  std::optional<StackPoint> At(std::uint16_t pc) const;
  std::optional<std::uint8_t> framePointerAddress() const { return framePointer_; }

 private:
  std::map<std::uint16_t, StackPoint> points_;
  std::optional<std::uint8_t> framePointer_;
};

struct Frame {
  const Function* function = nullptr;  // none: no debug information here
  std::uint16_t start = 0;             // the function's entry, where known
  std::uint16_t pc = 0;
  std::uint8_t sp = 0;
  std::optional<std::uint8_t> entrySp;  // SP at the entry: the return address is on top
  std::optional<std::uint8_t> base;     // the frame pointer for stack-relative locals
  std::string label;                    // a name for code without debug information
  bool innermost = false;               // the registers are this frame's
  bool trusted = true;
  std::string doubt;  // why this frame or the next cannot be trusted
};

struct UnwindInput {
  std::uint16_t pc = 0;
  std::uint8_t sp = 0;
  std::size_t maxFrames = 32;
  // The entry and name of code that the debug records do not cover (library routines from the
  // .map), for frames the stop lands in.
  std::function<std::optional<std::pair<std::uint16_t, std::string>>(std::uint16_t)> codeLabel;
};

// The frames from the stop outwards, from the return addresses on the stack.
std::vector<Frame> Unwind(const DebugInfo& info, CodeMemory& code, TargetMemory& memory,
                          const UnwindInput& input);

}  // namespace vardek::debug::source
