/*
 * Carries out each co-simulation command on the TargetModel and returns what the link should read
 * back. Execute sorts the commands: wait, stop and reset always go to RunControl. While the model
 * runs, every other command gets an empty result. Otherwise bursts go to BurstCommand, step and
 * run codes to RunControl, and the rest to Memory. Two pieces of state span commands. burst_ holds
 * the open burst's code, next address and remaining count. held_ holds program-memory writes that
 * may still be a flash unlock sequence. Reset clears both, and any command with a different code
 * also clears burst_.
 */
#include "sim/cosim/PeerCommands.h"

#include <array>
#include <algorithm>
#include <span>
#include <vector>

namespace vardek::sim {
namespace {

// These are compared with the full address a WRITE_PM carries, without masking.
constexpr std::uint32_t kUnlock1 = 0xAAA, kUnlock2 = 0x555;
// The size of the code space that a chip erase refills with 0xFF, matching the 16-bit code
// addresses.
constexpr std::size_t kCodeSize = 0x10000;

// This relies on the six burst codes being consecutive, 24 to 29.
bool IsBurst(std::int32_t code) { return code >= kCmdWriteInDmBurst && code <= kCmdReadPmBurst; }

std::uint8_t ByteOf(std::int32_t data) { return static_cast<std::uint8_t>(data & 0xFF); }

}  // namespace

// Gives a name for a code; any code not listed gives "?".
std::string_view CommandName(std::int32_t code) {
  switch (code) {
    case kCmdReset: return "RESET";
    case kCmdIdle: return "IDLE";
    case kCmdStop: return "STOP";
    case kCmdStep: return "STEP";
    case kCmdRun: return "RUN";
    case kCmdRunWithCode: return "RUN_WITH_CODE";
    case kCmdStepWithCode: return "STEP_WITH_CODE";
    case kCmdWriteInDm: return "WRITE_IN_DM";
    case kCmdReadInDm: return "READ_IN_DM";
    case kCmdWriteSfr: return "WRITE_SFR";
    case kCmdReadSfr: return "READ_SFR";
    case kCmdWriteExtDm: return "WRITE_EXT_DM";
    case kCmdReadExtDm: return "READ_EXT_DM";
    case kCmdWritePm: return "WRITE_PM";
    case kCmdReadPm: return "READ_PM";
    case kCmdWriteInDmBurst: return "WRITE_IN_DM_BURST";
    case kCmdReadInDmBurst: return "READ_IN_DM_BURST";
    case kCmdWriteExtDmBurst: return "WRITE_EXT_DM_BURST";
    case kCmdReadExtDmBurst: return "READ_EXT_DM_BURST";
    case kCmdWritePmBurst: return "WRITE_PM_BURST";
    case kCmdReadPmBurst: return "READ_PM_BURST";
    case kCmdWritePcl: return "WRITE_PCL";
    case kCmdReadPcl: return "READ_PCL";
    case kCmdWritePch: return "WRITE_PCH";
    case kCmdReadPch: return "READ_PCH";
    case kCmdWaitBp: return "WAITBP";
    default: return "?";
  }
}

// Forgets an open burst and any held flash cycles; reset calls it after resetting the model.
void PeerCommands::ResetSequences() {
  burst_ = Burst{};
  held_.clear();
}

// The wait after the request makes sure the model has stopped before stop or reset go on.
void PeerCommands::HaltIfRunning() {
  if (!model_.IsRunning()) return;
  model_.RequestHalt();
  model_.WaitUntilStopped();
}

std::optional<CommandResult> PeerCommands::Execute(std::int32_t code, std::int32_t address,
                                                   std::int32_t data) {
  // These three are tested before the running check, so they still reach the model while it runs.
  if (code == kCmdWaitBp || code == kCmdStop || code == kCmdReset) {
    return RunControl(code, address, data);
  }
  // While the target runs, only the wait, a stop or a reset reach it.
  if (model_.IsRunning()) return CommandResult{};
  // A different code abandons an open burst and drops its remaining count. The next burst command
  // is then taken as a new opening command.
  if (code != burst_.code) burst_ = Burst{};
  if (IsBurst(code)) return BurstCommand(code, address, data);
  // Codes 3 to 6 are step, run and their with-code forms. IDLE, below them, falls to Memory, which
  // does nothing with it.
  if (code >= kCmdStep && code <= kCmdStepWithCode) return RunControl(code, address, data);
  return Memory(code, address, data);
}

// Returns nullopt only for WAITBP while running, meaning no answer yet. bpStopped reports whether
// the stop came from a breakpoint.
std::optional<CommandResult> PeerCommands::RunControl(std::int32_t code, std::int32_t address,
                                                      std::int32_t data) {
  switch (code) {
    case kCmdWaitBp:
      if (model_.IsRunning()) return std::nullopt;
      return CommandResult{0, model_.StoppedOnBreakpoint()};
    case kCmdStop: HaltIfRunning(); return CommandResult{};
    case kCmdReset:
      HaltIfRunning();
      model_.Reset();
      ResetSequences();
      return CommandResult{};
    case kCmdStep: return CommandResult{0, IsBreakpointStop(model_.Step())};
    case kCmdStepWithCode: return CommandResult{0, IsBreakpointStop(StepWithCode(address, data))};
    // RUN returns at once and the model keeps running. STOP or RESET end the run, and a later
    // WAITBP reports a breakpoint stop.
    case kCmdRun: model_.StartRun(); return CommandResult{};
    case kCmdRunWithCode: {
      // The replaced instruction runs first; a breakpoint it meets ends the run at once.
      if (IsBreakpointStop(StepWithCode(address, data))) return CommandResult{0, true};
      model_.StartRun();
      return CommandResult{};
    }
    default: return CommandResult{};
  }
}

// Sets the PC to address, puts the given opcode byte there, steps once, then restores the byte
// that was in memory. Code memory is unchanged afterwards, even on a breakpoint stop. Only one
// byte is replaced, so any operand bytes come from memory.
StopReason PeerCommands::StepWithCode(std::int32_t address, std::int32_t code) {
  const auto pc = static_cast<std::uint16_t>(address);
  const std::uint8_t inMemory = model_.Read(MemorySpace::Code, pc);
  model_.SetPc(pc);
  model_.Write(MemorySpace::Code, pc, ByteOf(code));
  const StopReason reason = model_.Step();
  model_.Write(MemorySpace::Code, pc, inMemory);
  return reason;
}

// A burst opens with a command carrying the start address and count; each later command moves one
// byte at the next address. Example: WRITE_IN_DM_BURST at 0x30 with data 2 opens the burst, the
// next two write 0x30 and 0x31, and a third opens a new burst.
CommandResult PeerCommands::BurstCommand(std::int32_t code, std::int32_t address,
                                         std::int32_t data) {
  if (burst_.remaining == 0) {
    // The opening command: start address and count.
    burst_ = Burst{code, static_cast<std::uint32_t>(address), data > 0 ? data : 0};
    return CommandResult{};
  }
  --burst_.remaining;
  // The address wraps through the masks below. An internal-data burst from 0xFE with count 3
  // touches 0xFE, 0xFF, then 0x00.
  const std::uint32_t at = burst_.address++;
  switch (code) {
    case kCmdWriteInDmBurst:
      model_.Write(MemorySpace::Idata, at & 0xFF, ByteOf(data));
      return CommandResult{};
    case kCmdReadInDmBurst: return CommandResult{model_.Read(MemorySpace::Idata, at & 0xFF), false};
    case kCmdWriteExtDmBurst:
      model_.Write(MemorySpace::Xdata, at & 0xFFFF, ByteOf(data));
      return CommandResult{};
    case kCmdReadExtDmBurst:
      return CommandResult{model_.Read(MemorySpace::Xdata, at & 0xFFFF), false};
    // Program-memory burst writes go straight to code memory, bypassing the flash sequence
    // handling in WriteProgram.
    case kCmdWritePmBurst: WriteCode(at & 0xFFFF, ByteOf(data)); return CommandResult{};
    default:  // READ_PM_BURST
      return CommandResult{model_.Read(MemorySpace::Code, at & 0xFFFF), false};
  }
}

// Handles the single-byte commands. The address is masked to its space: 8 bits for internal data,
// the low byte for SFRs, and 16 bits for external data and code.
CommandResult PeerCommands::Memory(std::int32_t code, std::int32_t address, std::int32_t data) {
  const auto at = static_cast<std::uint32_t>(address);
  switch (code) {
    case kCmdWriteInDm:
      model_.Write(MemorySpace::Idata, at & 0xFF, ByteOf(data));
      return CommandResult{};
    case kCmdReadInDm: return CommandResult{model_.Read(MemorySpace::Idata, at & 0xFF), false};
    case kCmdWriteSfr:
      model_.WriteSfr(static_cast<std::uint8_t>(at), ByteOf(data));
      return CommandResult{};
    case kCmdReadSfr: return CommandResult{model_.ReadSfr(static_cast<std::uint8_t>(at)), false};
    case kCmdWriteExtDm:
      model_.Write(MemorySpace::Xdata, at & 0xFFFF, ByteOf(data));
      return CommandResult{};
    case kCmdReadExtDm: return CommandResult{model_.Read(MemorySpace::Xdata, at & 0xFFFF), false};
    case kCmdWritePm: WriteProgram(at, ByteOf(data)); return CommandResult{};
    case kCmdReadPm: return CommandResult{model_.Read(MemorySpace::Code, at & 0xFFFF), false};
    case kCmdWritePcl:
      // Replaces the low PC byte and keeps the high one. Example: PC 0x1234 with data 0x56 becomes
      // 0x1256.
      model_.SetPc(static_cast<std::uint16_t>((model_.Pc() & 0xFF00) | ByteOf(data)));
      return CommandResult{};
    case kCmdReadPcl: return CommandResult{model_.Pc() & 0xFF, false};
    case kCmdWritePch:
      model_.SetPc(static_cast<std::uint16_t>((model_.Pc() & 0x00FF) | (ByteOf(data) << 8)));
      return CommandResult{};
    case kCmdReadPch: return CommandResult{model_.Pc() >> 8, false};
    default:  // IDLE, breakpoint slots, keys: nothing to do
      return CommandResult{};
  }
}

// Every direct code write is masked to 16 bits here, including replayed cycles with wider
// addresses.
void PeerCommands::WriteCode(std::uint32_t address, std::uint8_t value) {
  model_.Write(MemorySpace::Code, address & 0xFFFF, value);
}

// Writes that match the start of an unlock sequence are held, not applied. After the three program
// cycles, the next write is a byte program that can only clear bits: 0xF0 over 0x3C leaves 0x30.
// After the six erase cycles, the whole code space becomes 0xFF. A write that breaks a sequence
// replays the held cycles as plain writes.
void PeerCommands::WriteProgram(std::uint32_t address, std::uint8_t value) {
  static const std::array<Cycle, 3> kProgram{
      {{kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, 0xA0}}};
  static const std::array<Cycle, 6> kErase{{{kUnlock1, 0xAA},
                                            {kUnlock2, 0x55},
                                            {kUnlock1, 0x80},
                                            {kUnlock1, 0xAA},
                                            {kUnlock2, 0x55},
                                            {kUnlock1, 0x10}}};
  const Cycle cycle{address, value};
  if (held_.size() == kProgram.size() && std::equal(held_.begin(), held_.end(), kProgram.begin())) {
    // Byte program: bits only go from 1 to 0.
    const auto at = address & 0xFFFF;
    WriteCode(at, static_cast<std::uint8_t>(model_.Read(MemorySpace::Code, at) & value));
    held_.clear();
    return;
  }
  held_.push_back(cycle);
  const auto prefixOf = [&](std::span<const Cycle> pattern) {
    return held_.size() <= pattern.size() &&
           std::equal(held_.begin(), held_.end(), pattern.begin());
  };
  // Erase is tested first; the two sequences share their first two cycles, so a held prefix of
  // both stays held either way. The third cycle tells them apart.
  if (prefixOf(kErase)) {
    if (held_.size() == kErase.size()) {
      const std::vector<std::uint8_t> erased(kCodeSize, 0xFF);
      model_.Write(MemorySpace::Code, 0, erased);
      held_.clear();
    }
    return;
  }
  if (prefixOf(kProgram)) return;
  // Not a flash sequence after all: the cycles were plain writes.
  std::vector<Cycle> replay;
  replay.swap(held_);
  // The new cycle is left out of the replay and handled below, so it can start a new sequence.
  replay.pop_back();
  for (const Cycle& earlier : replay) WriteCode(earlier.address, earlier.value);
  // A breaking write that is itself a first unlock cycle is held as a fresh start. Example: two
  // writes in a row of 0xAA to 0xAAA. The first is written plainly and the second is held.
  if (cycle == kProgram[0]) {
    held_.push_back(cycle);
    return;
  }
  WriteCode(address, value);
}

}  // namespace vardek::sim
