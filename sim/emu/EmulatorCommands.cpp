#include "sim/emu/EmulatorCommands.h"

#include <algorithm>

namespace vardek::sim {
namespace {

constexpr std::uint8_t kConnectedState = 1;
constexpr std::uint32_t kDirectMask = 0xFF;
constexpr std::uint32_t kSixteenBitMask = 0xFFFF;
constexpr std::uint32_t kFlashAddressMask = 0xFFFFFF;

std::size_t answerSize(std::uint16_t asked) {
  return std::min<std::size_t>(asked, frame::kMaxAnswerData);
}

// A value read: its bytes first, then zeros, cut or padded to the length asked.
std::vector<std::uint8_t> sized(std::vector<std::uint8_t> value, std::uint16_t asked) {
  value.resize(answerSize(asked), 0);
  return value;
}

using Outcome = std::optional<std::vector<std::uint8_t>>;

Outcome done() { return std::vector<std::uint8_t>{}; }
Outcome bytesOf(std::initializer_list<std::uint8_t> bytes) {
  return std::vector<std::uint8_t>(bytes);
}

bool allowedWhileRunning(std::uint8_t command) {
  switch (command) {
    case emucmd::kConnect:
    case emucmd::kConnectInit:
    case emucmd::kConnectDone:
    case emucmd::kDisconnect:
    case emucmd::kReset:
    case emucmd::kHalt:
    case emucmd::kRun:
    case emucmd::kBreakStatus:
    case emucmd::kQueryRun:
    case emucmd::kQueryStop: return true;
    default: return false;
  }
}

MemorySpace internalSpace(const Request& request) {
  return request.addressTag() == frame::kTagIndirect ? MemorySpace::Idata : MemorySpace::Data;
}

}  // namespace

Answer EmulatorCommands::blankAnswer(const Request& request) {
  Answer answer;
  answer.command = request.command;
  answer.address = request.address;
  return answer;
}

Answer EmulatorCommands::execute(const Request& request) {
  Answer answer = blankAnswer(request);
  const bool refused = model_.isRunning() && !allowedWhileRunning(request.command);
  const Outcome outcome = refused ? std::nullopt : carryOut(request);
  if (!outcome) {
    answer.statusA = frame::kStatusCircuitFailure;
  } else if (isReadCommand(request.command)) {
    answer.data = sized(*outcome, request.length);
  }
  return answer;
}

EmulatorCommands::Outcome EmulatorCommands::carryOut(const Request& request) {
  const std::uint32_t address = request.address;
  const bool running = model_.isRunning();
  switch (request.command) {
    case emucmd::kConnect: return connect(request);
    case emucmd::kConnectInit: connectState_ = kConnectedState; return done();
    case emucmd::kConnectDone: return done();
    case emucmd::kDisconnect: return done();
    case emucmd::kReset:
      stopRun();
      model_.reset();
      return done();
    case emucmd::kHalt: return stopRun();
    case emucmd::kBreakStatus: return bytesOf({breakStatus()});
    case emucmd::kStep: model_.step(); return done();
    case emucmd::kRun: model_.startRun(); return done();  // already running: nothing to do
    case emucmd::kQueryRun: return bytesOf({static_cast<std::uint8_t>(running ? 1 : 0)});
    case emucmd::kQueryStop: return bytesOf({static_cast<std::uint8_t>(running ? 1 : 0)});
    case emucmd::kReadIdata:
      return readMemory(internalSpace(request), address & kDirectMask, request.length);
    case emucmd::kWriteIdata:
      return writeMemory(internalSpace(request), address & kDirectMask, request.data);
    case emucmd::kReadSfr:
      return readMemory(MemorySpace::Data, address & kDirectMask, request.length);
    case emucmd::kWriteSfr:
      return writeMemory(MemorySpace::Data, address & kDirectMask, request.data);
    case emucmd::kReadXdata:
      return readMemory(MemorySpace::Xdata, address & kSixteenBitMask, request.length);
    case emucmd::kWriteXdata:
      return writeMemory(MemorySpace::Xdata, address & kSixteenBitMask, request.data);
    case emucmd::kReadCode:
      return readMemory(MemorySpace::Code, address & kSixteenBitMask, request.length);
    case emucmd::kWriteCode:
      return writeMemory(MemorySpace::Code, address & kSixteenBitMask, request.data);
    case emucmd::kPrepare: return done();
    case emucmd::kWritePc: return writePc(request);
    case emucmd::kReadPc: {
      const std::uint16_t pc = model_.pc();
      return bytesOf({static_cast<std::uint8_t>(pc >> 8), static_cast<std::uint8_t>(pc)});
    }
    case emucmd::kSetBreak: return setBreak(request);
    case emucmd::kClearBreaks: model_.clearBreakpoints(); return done();
    case emucmd::kReadFlash: return readFlash(request);
    case emucmd::kEraseFlash: model_.flash().eraseChip(); return done();
    default: return std::nullopt;
  }
}

EmulatorCommands::Outcome EmulatorCommands::connect(const Request& request) {
  lastConnectAddress_ = request.address;
  return bytesOf({connectAnswer_.value_or(connectState_)});
}

EmulatorCommands::Outcome EmulatorCommands::stopRun() {
  if (model_.isRunning()) {
    model_.requestHalt();
    model_.waitUntilStopped();
  }
  return done();
}

EmulatorCommands::Outcome EmulatorCommands::readMemory(MemorySpace space, std::uint32_t address,
                                                       std::uint16_t length) {
  std::vector<std::uint8_t> bytes(answerSize(length));
  model_.read(space, address, bytes);
  return bytes;
}

EmulatorCommands::Outcome EmulatorCommands::writeMemory(MemorySpace space, std::uint32_t address,
                                                        const std::vector<std::uint8_t>& bytes) {
  model_.write(space, address, bytes);
  return done();
}

EmulatorCommands::Outcome EmulatorCommands::writePc(const Request& request) {
  if (request.data.size() != 2) return std::nullopt;
  model_.setPc(static_cast<std::uint16_t>(request.data[0] << 8 | request.data[1]));
  return done();
}

EmulatorCommands::Outcome EmulatorCommands::setBreak(const Request& request) {
  if (request.data.size() != 2 || request.address >= TargetModel::kBreakpointSlots)
    return std::nullopt;
  model_.setBreakpoint(request.address,
                       static_cast<std::uint16_t>(request.data[0] << 8 | request.data[1]));
  return done();
}

EmulatorCommands::Outcome EmulatorCommands::readFlash(const Request& request) {
  std::vector<std::uint8_t> bytes(answerSize(request.length));
  model_.flash().read(request.address & kFlashAddressMask, bytes);
  return bytes;
}

std::uint8_t EmulatorCommands::breakStatus() const {
  return !model_.isRunning() && model_.stoppedOnBreakpoint() ? 1 : 0;
}

}  // namespace vardek::sim
