#include "sim/cosim/PeerCommands.h"

#include <array>
#include <algorithm>
#include <span>
#include <vector>

namespace vardek::sim {
namespace {

constexpr std::uint32_t kUnlock1 = 0xAAA, kUnlock2 = 0x555;
constexpr std::size_t kCodeSize = 0x10000;

bool isBurst(std::int32_t code) { return code >= kCmdWriteInDmBurst && code <= kCmdReadPmBurst; }

std::uint8_t byteOf(std::int32_t data) { return static_cast<std::uint8_t>(data & 0xFF); }

}  // namespace

std::string_view commandName(std::int32_t code) {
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

void PeerCommands::resetSequences() {
  burst_ = Burst{};
  held_.clear();
}

void PeerCommands::haltIfRunning() {
  if (!model_.isRunning()) return;
  model_.requestHalt();
  model_.waitUntilStopped();
}

std::optional<CommandResult> PeerCommands::execute(std::int32_t code, std::int32_t address,
                                                   std::int32_t data) {
  if (code == kCmdWaitBp || code == kCmdStop || code == kCmdReset) {
    return runControl(code, address, data);
  }
  // While the target runs, only the wait, a stop or a reset reach it.
  if (model_.isRunning()) return CommandResult{};
  if (code != burst_.code) burst_ = Burst{};
  if (isBurst(code)) return burst(code, address, data);
  if (code >= kCmdStep && code <= kCmdStepWithCode) return runControl(code, address, data);
  return memory(code, address, data);
}

std::optional<CommandResult> PeerCommands::runControl(std::int32_t code, std::int32_t address,
                                                      std::int32_t data) {
  switch (code) {
    case kCmdWaitBp:
      if (model_.isRunning()) return std::nullopt;
      return CommandResult{0, model_.stoppedOnBreakpoint()};
    case kCmdStop: haltIfRunning(); return CommandResult{};
    case kCmdReset:
      haltIfRunning();
      model_.reset();
      resetSequences();
      return CommandResult{};
    case kCmdStep: return CommandResult{0, isBreakpointStop(model_.step())};
    case kCmdStepWithCode: return CommandResult{0, isBreakpointStop(stepWithCode(address, data))};
    case kCmdRun: model_.startRun(); return CommandResult{};
    case kCmdRunWithCode: {
      // The replaced instruction runs first; a breakpoint it meets ends the run at once.
      if (isBreakpointStop(stepWithCode(address, data))) return CommandResult{0, true};
      model_.startRun();
      return CommandResult{};
    }
    default: return CommandResult{};
  }
}

StopReason PeerCommands::stepWithCode(std::int32_t address, std::int32_t code) {
  const auto pc = static_cast<std::uint16_t>(address);
  const std::uint8_t inMemory = model_.read(MemorySpace::Code, pc);
  model_.setPc(pc);
  model_.write(MemorySpace::Code, pc, byteOf(code));
  const StopReason reason = model_.step();
  model_.write(MemorySpace::Code, pc, inMemory);
  return reason;
}

CommandResult PeerCommands::burst(std::int32_t code, std::int32_t address, std::int32_t data) {
  if (burst_.remaining == 0) {
    // The opening command: start address and count.
    burst_ = Burst{code, static_cast<std::uint32_t>(address), data > 0 ? data : 0};
    return CommandResult{};
  }
  --burst_.remaining;
  const std::uint32_t at = burst_.address++;
  switch (code) {
    case kCmdWriteInDmBurst:
      model_.write(MemorySpace::Idata, at & 0xFF, byteOf(data));
      return CommandResult{};
    case kCmdReadInDmBurst: return CommandResult{model_.read(MemorySpace::Idata, at & 0xFF), false};
    case kCmdWriteExtDmBurst:
      model_.write(MemorySpace::Xdata, at & 0xFFFF, byteOf(data));
      return CommandResult{};
    case kCmdReadExtDmBurst:
      return CommandResult{model_.read(MemorySpace::Xdata, at & 0xFFFF), false};
    case kCmdWritePmBurst: writeCode(at & 0xFFFF, byteOf(data)); return CommandResult{};
    default:  // READ_PM_BURST
      return CommandResult{model_.read(MemorySpace::Code, at & 0xFFFF), false};
  }
}

CommandResult PeerCommands::memory(std::int32_t code, std::int32_t address, std::int32_t data) {
  const auto at = static_cast<std::uint32_t>(address);
  switch (code) {
    case kCmdWriteInDm:
      model_.write(MemorySpace::Idata, at & 0xFF, byteOf(data));
      return CommandResult{};
    case kCmdReadInDm: return CommandResult{model_.read(MemorySpace::Idata, at & 0xFF), false};
    case kCmdWriteSfr:
      model_.writeSfr(static_cast<std::uint8_t>(at), byteOf(data));
      return CommandResult{};
    case kCmdReadSfr: return CommandResult{model_.readSfr(static_cast<std::uint8_t>(at)), false};
    case kCmdWriteExtDm:
      model_.write(MemorySpace::Xdata, at & 0xFFFF, byteOf(data));
      return CommandResult{};
    case kCmdReadExtDm: return CommandResult{model_.read(MemorySpace::Xdata, at & 0xFFFF), false};
    case kCmdWritePm: writeProgram(at, byteOf(data)); return CommandResult{};
    case kCmdReadPm: return CommandResult{model_.read(MemorySpace::Code, at & 0xFFFF), false};
    case kCmdWritePcl:
      model_.setPc(static_cast<std::uint16_t>((model_.pc() & 0xFF00) | byteOf(data)));
      return CommandResult{};
    case kCmdReadPcl: return CommandResult{model_.pc() & 0xFF, false};
    case kCmdWritePch:
      model_.setPc(static_cast<std::uint16_t>((model_.pc() & 0x00FF) | (byteOf(data) << 8)));
      return CommandResult{};
    case kCmdReadPch: return CommandResult{model_.pc() >> 8, false};
    default:  // IDLE, breakpoint slots, keys: nothing to do
      return CommandResult{};
  }
}

void PeerCommands::writeCode(std::uint32_t address, std::uint8_t value) {
  model_.write(MemorySpace::Code, address & 0xFFFF, value);
}

void PeerCommands::writeProgram(std::uint32_t address, std::uint8_t value) {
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
    writeCode(at, static_cast<std::uint8_t>(model_.read(MemorySpace::Code, at) & value));
    held_.clear();
    return;
  }
  held_.push_back(cycle);
  const auto prefixOf = [&](std::span<const Cycle> pattern) {
    return held_.size() <= pattern.size() &&
           std::equal(held_.begin(), held_.end(), pattern.begin());
  };
  if (prefixOf(kErase)) {
    if (held_.size() == kErase.size()) {
      const std::vector<std::uint8_t> erased(kCodeSize, 0xFF);
      model_.write(MemorySpace::Code, 0, erased);
      held_.clear();
    }
    return;
  }
  if (prefixOf(kProgram)) return;
  // Not a flash sequence after all: the cycles were plain writes.
  std::vector<Cycle> replay;
  replay.swap(held_);
  replay.pop_back();
  for (const Cycle& earlier : replay) writeCode(earlier.address, earlier.value);
  if (cycle == kProgram[0]) {
    held_.push_back(cycle);
    return;
  }
  writeCode(address, value);
}

}  // namespace vardek::sim
