/*
 * Drives the target one machine instruction at a time and rolls those steps up into source-level
 * moves: a single instruction, stepping over a call, or a whole line. Every move goes through the
 * run control (`run_`), which reads the PC and SP and does the single steps and go-tills, while
 * `code_` decodes the instruction at the PC and `info_` maps addresses to line records and
 * functions. `StepOne` is the building block: it steps over calls and over interrupt handlers,
 * which lets `Line` tell a call, a return or an ordinary fall-through apart by the instruction it
 * has just executed. `steps_` counts the instructions executed and is reset at the start of each
 * public step.
 */
#include "debug/source/SourceStepper.h"

#include <algorithm>
#include <cstdio>

#include "debug/source/Disassembler.h"

namespace vardek::debug::source {
namespace {

// Caps the rounds in RunPast, so a return address that recursion keeps reaching in deeper frames
// ends in TooLong rather than looping forever.
constexpr unsigned kRecursionLimit = 10000;

// Keeps only the low 16 bits, so 0x1007A prints as "0x007A".
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

// True for 0x03, 0x0B, 0x13 and so on up to 0x7B, which is 16 addresses in all.
bool IsVector(std::uint16_t address) { return address % 8 == 3 && address < 0x80; }

StepOutcome Ok(std::string note = {}) { return {StepOutcome::Kind::Done, std::move(note)}; }

}  // namespace

// An interrupt counts as entered only when the step landed on a vector that neither the
// fall-through nor the branch target explains. If a function is known at that vector, it must also
// be marked as an interrupt handler.
bool SourceStepper::InterruptEntered(const source::Instruction& instruction,
                                     std::uint16_t after) const {
  if (!IsVector(after)) return false;
  if (after == instruction.next()) return false;
  if (instruction.target && *instruction.target == after) return false;
  if (const Function* handler = info_.FunctionAt(after); handler != nullptr && !handler->interrupt)
    return false;
  return true;
}

// Deeper frames have a larger SP than expectedSp, so an arrival there is skipped and the go-till
// is started again.
StepOutcome SourceStepper::RunPast(std::uint16_t address, std::uint8_t expectedSp) {
  for (unsigned round = 0; round < kRecursionLimit; ++round) {
    if (run_.StopRequested()) return {StepOutcome::Kind::Interrupted, {}};
    // A go-till from the address itself would stop there at once.
    if (run_.Pc() == address) {
      if (!run_.StepInstruction()) return {StepOutcome::Kind::Failed, "the step failed"};
      ++steps_;
    }
    switch (run_.RunUntil(address)) {
      case RunOutcome::Arrived: break;
      case RunOutcome::StoppedElsewhere: return {StepOutcome::Kind::StoppedElsewhere, {}};
      case RunOutcome::Failed: return {StepOutcome::Kind::Failed, {}};
    }
    const auto sp = run_.Sp();
    if (!sp) return {StepOutcome::Kind::Failed, "SP cannot be read"};
    // Deeper frames of a recursion pass the same return address first.
    if (*sp <= expectedSp) return Ok();
  }
  return {StepOutcome::Kind::TooLong, "the return address was passed " +
                                          std::to_string(kRecursionLimit) +
                                          " times in deeper frames"};
}

// Steps over a call by taking SP before the call and running past the next instruction until SP is
// back at that value or lower.
StepOutcome SourceStepper::StepOne(bool overCalls) {
  const std::uint16_t pc = run_.Pc();
  const auto instruction = code_.InstructionAt(pc);
  if (!instruction)
    return {StepOutcome::Kind::Failed, "the code at " + Hex4(pc) + " cannot be read"};
  if (overCalls && instruction->flow == Flow::Call) {
    const auto sp = run_.Sp();
    if (!sp) return {StepOutcome::Kind::Failed, "SP cannot be read"};
    return RunPast(instruction->next(), *sp);
  }
  ++steps_;
  if (!run_.StepInstruction()) return {StepOutcome::Kind::Failed, "the step failed"};
  const std::uint16_t after = run_.Pc();
  if (!InterruptEntered(*instruction, after)) return Ok();
  // The chip took an interrupt with the step: let the handler run to its return.
  const auto sp = run_.Sp();
  if (!sp) return {StepOutcome::Kind::Failed, "SP cannot be read"};
  // The handler's return address is the two bytes at SP-1 (low byte) and SP (high byte). For
  // example, with SP at 0x09 it reads 0x08 and 0x09, then runs until SP is 0x07 or lower.
  std::uint8_t stack[2] = {};
  if (memory_.Read(Space::Idata, static_cast<std::uint8_t>(*sp - 1), stack))
    return {StepOutcome::Kind::Failed, "the stack cannot be read"};
  const auto back = static_cast<std::uint16_t>(stack[1] << 8 | stack[0]);
  return RunPast(back, static_cast<std::uint8_t>(*sp - 2));
}

// When stepping into, the interrupt handler is not run through; the user is only told that the
// stop is at its start.
StepOutcome SourceStepper::ByInstruction(bool over) {
  steps_ = 0;
  if (over) return StepOne(true);
  const std::uint16_t pc = run_.Pc();
  ++steps_;
  if (!run_.StepInstruction()) return {StepOutcome::Kind::Failed, "the step failed"};
  const auto instruction = code_.InstructionAt(pc);
  if (instruction && InterruptEntered(*instruction, run_.Pc()))
    return Ok("an interrupt was taken; the handler starts here");
  return Ok();
}

// Gives a half-open range [start, end) from the line record's address to the next record, or to
// the function's end+1 when the next record lies outside the function. For example, records at
// 0x0040 and 0x0047 in one function give [0x0040, 0x0047). With no record or no function, the
// range covers just the PC.
std::pair<std::uint16_t, std::uint32_t> SourceStepper::RangeOf(std::uint16_t pc) const {
  const LineRecord* record = info_.LineAt(pc);
  const Function* function = info_.FunctionAt(pc);
  if (record == nullptr || function == nullptr) return {pc, pc + 1u};
  std::uint32_t end = *function->end + 1u;
  const auto& lines = info_.lines();
  const auto next =
      std::upper_bound(lines.begin(), lines.end(), record->address,
                       [](std::uint16_t at, const LineRecord& line) { return at < line.address; });
  if (next != lines.end() && function->Contains(next->address)) end = next->address;
  return {record->address, end};
}

// Uses a binary search, so `lines()` must be sorted by address.
bool SourceStepper::LineStartsAt(std::uint16_t pc) const {
  const auto& lines = info_.lines();
  const auto at = std::lower_bound(
      lines.begin(), lines.end(), pc,
      [](const LineRecord& line, std::uint16_t address) { return line.address < address; });
  return at != lines.end() && at->address == pc;
}

StepOutcome SourceStepper::Line(LineMode mode) {
  steps_ = 0;
  const std::uint16_t start = run_.Pc();
  const LineRecord* line = info_.LineAt(start);
  if (line == nullptr) {
    // With no line record the move falls back to one instruction, stepping over calls unless the
    // mode is Into.
    StepOutcome outcome = StepOne(mode != LineMode::Into);
    if (outcome.kind == StepOutcome::Kind::Done)
      outcome.note = "no line information at " + Hex4(start) + "; one instruction was executed";
    return outcome;
  }
  std::string file = line->file;
  std::uint32_t number = line->line;
  const Function* function = info_.FunctionAt(start);
  auto [first, end] = RangeOf(start);
  // Until mode compares later jumps against this original start to recognise a loop going back.
  const std::uint16_t origin = first;
  while (true) {
    if (run_.StopRequested()) return {StepOutcome::Kind::Interrupted, {}};
    if (steps_ >= kStepLimit)
      return {
          StepOutcome::Kind::TooLong,
          "the line did not end within " + std::to_string(kStepLimit) + " instructions; stopped"};
    const std::uint16_t pc = run_.Pc();
    const auto instruction = code_.InstructionAt(pc);
    if (!instruction)
      return {StepOutcome::Kind::Failed, "the code at " + Hex4(pc) + " cannot be read"};
    bool returned = false;
    if (instruction->flow == Flow::Call) {
      const Function* callee = info_.FunctionAt(*instruction->target);
      const bool calleeHasLines =
          callee != nullptr && info_.LineAt(*instruction->target) != nullptr;
      if (mode == LineMode::Into && calleeHasLines) {
        StepOutcome outcome = StepOne(false);
        if (outcome.kind != StepOutcome::Kind::Done) return outcome;
        // Into the function, past its prologue to the first line of its body.
        const std::uint16_t body = info_.BodyStart(*callee).value_or(*callee->start);
        // Steps over the prologue's own calls until the PC reaches the body, leaves the callee, or
        // passes the body.
        while (run_.Pc() != body && callee->Contains(run_.Pc()) && run_.Pc() < body) {
          if (run_.StopRequested()) return {StepOutcome::Kind::Interrupted, {}};
          outcome = StepOne(true);
          if (outcome.kind != StepOutcome::Kind::Done) return outcome;
        }
        return Ok();
      }
      StepOutcome outcome = StepOne(true);
      if (outcome.kind != StepOutcome::Kind::Done) return outcome;
    } else {
      // Recorded before the step so that, after a return lands mid-line in the caller, the rest of
      // that line is finished.
      returned = instruction->flow == Flow::Return || instruction->flow == Flow::ReturnInterrupt;
      StepOutcome outcome = StepOne(false);
      if (outcome.kind != StepOutcome::Kind::Done) return outcome;
    }
    const std::uint16_t now = run_.Pc();
    const LineRecord* here = info_.LineAt(now);
    if (returned) {
      if (here == nullptr) return Ok("returned into code without line information");
      // Back in the caller, usually in the middle of the line that made the call: finish it.
      function = info_.FunctionAt(now);
      file = here->file;
      number = here->line;
      std::tie(first, end) = RangeOf(now);
      if (LineStartsAt(now)) return Ok();
      continue;
    }
    if (now >= first && now < end) continue;
    if (here == nullptr) return Ok("no line information at " + Hex4(now));
    // A jump or fall-through into another function stops at once, whatever the line there.
    if (info_.FunctionAt(now) != function) return Ok();
    std::tie(first, end) = RangeOf(now);
    const bool sameLine = here->line == number && here->file == file;
    // Landing in the middle of a line, or on another record of the same line, widens the step to
    // that range instead of stopping.
    if (!LineStartsAt(now) || sameLine) {
      number = here->line;
      file = here->file;
      continue;
    }
    // In Until mode a backward jump keeps running, so the loop runs on until execution moves past
    // its start line.
    if (mode == LineMode::Until && now < origin) continue;  // a jump back in a loop
    return Ok();
  }
}

}  // namespace vardek::debug::source
