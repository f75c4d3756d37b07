/*
 * Carries out decoded emulator requests on the shared target model and turns them into answers.
 * Execute copies the command and address into a blank answer and refuses most commands while the
 * target runs. CarryOut then dispatches on the command code to small helpers, each returning the
 * bytes to answer or nothing for circuit failure. Only read commands put data in the answer, cut
 * or zero-padded to the asked length. The connect state and last connect address persist between
 * calls.
 */
#include "sim/emu/EmulatorCommands.h"

#include <algorithm>

namespace vardek::sim {
namespace {

constexpr std::uint8_t kConnectedState = 1;
constexpr std::uint32_t kDirectMask = 0xFF;
constexpr std::uint32_t kSixteenBitMask = 0xFFFF;
constexpr std::uint32_t kFlashAddressMask = 0xFFFFFF;

// Caps the asked length at kMaxAnswerData: asking 600 bytes gives 512, and asking 0 gives an empty
// answer.
std::size_t AnswerSize(std::uint16_t asked) {
  return std::min<std::size_t>(asked, frame::kMaxAnswerData);
}

// A value read: its bytes first, then zeros, cut or padded to the length asked.
std::vector<std::uint8_t> Sized(std::vector<std::uint8_t> value, std::uint16_t asked) {
  value.resize(AnswerSize(asked), 0);
  return value;
}

using Outcome = std::optional<std::vector<std::uint8_t>>;

// An empty vector is success without data; std::nullopt means circuit failure.
Outcome Done() { return std::vector<std::uint8_t>{}; }
Outcome BytesOf(std::initializer_list<std::uint8_t> bytes) {
  return std::vector<std::uint8_t>(bytes);
}

// These commands drive or query the run state; memory, register, step, breakpoint and flash
// commands fall to the default and are refused while running.
bool AllowedWhileRunning(std::uint8_t command) {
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

// An indirect address tag selects Idata; any other tag selects Data.
MemorySpace InternalSpace(const Request& request) {
  return request.AddressTag() == frame::kTagIndirect ? MemorySpace::Idata : MemorySpace::Data;
}

}  // namespace

Answer EmulatorCommands::BlankAnswer(const Request& request) {
  Answer answer;
  answer.command = request.command;
  answer.address = request.address;
  return answer;
}

Answer EmulatorCommands::Execute(const Request& request) {
  Answer answer = BlankAnswer(request);
  // A refused command never reaches CarryOut, so it changes no state.
  const bool refused = model_.IsRunning() && !AllowedWhileRunning(request.command);
  const Outcome outcome = refused ? std::nullopt : CarryOut(request);
  if (!outcome) {
    answer.statusA = frame::kStatusCircuitFailure;
  } else if (IsReadCommand(request.command)) {
    answer.data = Sized(*outcome, request.length);
  }
  return answer;
}

EmulatorCommands::Outcome EmulatorCommands::CarryOut(const Request& request) {
  const std::uint32_t address = request.address;
  // Read once before the switch, so both query commands report the state the request arrived in.
  const bool running = model_.IsRunning();
  switch (request.command) {
    case emucmd::kConnect: return Connect(request);
    case emucmd::kConnectInit: connectState_ = kConnectedState; return Done();
    case emucmd::kConnectDone: return Done();
    case emucmd::kDisconnect: return Done();
    // The run is stopped and waited for first, so the model is reset while halted.
    case emucmd::kReset:
      StopRun();
      model_.Reset();
      return Done();
    case emucmd::kHalt: return StopRun();
    case emucmd::kBreakStatus: return BytesOf({BreakStatus()});
    case emucmd::kStep: model_.Step(); return Done();
    case emucmd::kRun: model_.StartRun(); return Done();  // already running: nothing to do
    case emucmd::kQueryRun: return BytesOf({static_cast<std::uint8_t>(running ? 1 : 0)});
    case emucmd::kQueryStop: return BytesOf({static_cast<std::uint8_t>(running ? 1 : 0)});
    case emucmd::kReadIdata:
      // Only the low 8 bits count: address 0x1234 reads from 0x34.
      return ReadMemory(InternalSpace(request), address & kDirectMask, request.length);
    case emucmd::kWriteIdata:
      return WriteMemory(InternalSpace(request), address & kDirectMask, request.data);
    case emucmd::kReadSfr:
      return ReadMemory(MemorySpace::Data, address & kDirectMask, request.length);
    case emucmd::kWriteSfr:
      return WriteMemory(MemorySpace::Data, address & kDirectMask, request.data);
    case emucmd::kReadXdata:
      // Xdata and code use a 16-bit address; the upper address bytes are ignored.
      return ReadMemory(MemorySpace::Xdata, address & kSixteenBitMask, request.length);
    case emucmd::kWriteXdata:
      return WriteMemory(MemorySpace::Xdata, address & kSixteenBitMask, request.data);
    case emucmd::kReadCode:
      return ReadMemory(MemorySpace::Code, address & kSixteenBitMask, request.length);
    case emucmd::kWriteCode:
      return WriteMemory(MemorySpace::Code, address & kSixteenBitMask, request.data);
    case emucmd::kPrepare: return Done();
    case emucmd::kWritePc: return WritePc(request);
    case emucmd::kReadPc: {
      const std::uint16_t pc = model_.Pc();
      // High byte first; Execute then pads with zeros, so PC 0x1234 asked with length 4 answers 12
      // 34 00 00.
      return BytesOf({static_cast<std::uint8_t>(pc >> 8), static_cast<std::uint8_t>(pc)});
    }
    case emucmd::kSetBreak: return SetBreak(request);
    case emucmd::kClearBreaks: model_.ClearBreakpoints(); return Done();
    case emucmd::kReadFlash: return ReadFlash(request);
    case emucmd::kEraseFlash: model_.Flash().EraseChip(); return Done();
    default: return std::nullopt;
  }
}

EmulatorCommands::Outcome EmulatorCommands::Connect(const Request& request) {
  lastConnectAddress_ = request.address;
  // An override set through SetConnectAnswer wins over connectState_, which stays 0 until connect
  // init sets it to 1.
  return BytesOf({connectAnswer_.value_or(connectState_)});
}

EmulatorCommands::Outcome EmulatorCommands::StopRun() {
  // Halting a stopped target succeeds without doing anything. Otherwise it waits for the stop, so
  // the next command sees a halted model.
  if (model_.IsRunning()) {
    model_.RequestHalt();
    model_.WaitUntilStopped();
  }
  return Done();
}

EmulatorCommands::Outcome EmulatorCommands::ReadMemory(MemorySpace space, std::uint32_t address,
                                                       std::uint16_t length) {
  std::vector<std::uint8_t> bytes(AnswerSize(length));
  model_.Read(space, address, bytes);
  return bytes;
}

EmulatorCommands::Outcome EmulatorCommands::WriteMemory(MemorySpace space, std::uint32_t address,
                                                        const std::vector<std::uint8_t>& bytes) {
  model_.Write(space, address, bytes);
  return Done();
}

EmulatorCommands::Outcome EmulatorCommands::WritePc(const Request& request) {
  if (request.data.size() != 2) return std::nullopt;
  // Big-endian: data bytes 0x12 0x34 set the PC to 0x1234.
  model_.SetPc(static_cast<std::uint16_t>(request.data[0] << 8 | request.data[1]));
  return Done();
}

EmulatorCommands::Outcome EmulatorCommands::SetBreak(const Request& request) {
  // The address field holds the slot index, and the two data bytes hold the breakpoint address,
  // high byte first.
  if (request.data.size() != 2 || request.address >= TargetModel::kBreakpointSlots)
    return std::nullopt;
  model_.SetBreakpoint(request.address,
                       static_cast<std::uint16_t>(request.data[0] << 8 | request.data[1]));
  return Done();
}

EmulatorCommands::Outcome EmulatorCommands::ReadFlash(const Request& request) {
  std::vector<std::uint8_t> bytes(AnswerSize(request.length));
  // Flash takes a 24-bit address: 0x01234567 reads from 0x234567.
  model_.Flash().Read(request.address & kFlashAddressMask, bytes);
  return bytes;
}

std::uint8_t EmulatorCommands::BreakStatus() const {
  // This is 1 only when the target is stopped and the stop came from a breakpoint; while running
  // it is 0.
  return !model_.IsRunning() && model_.StoppedOnBreakpoint() ? 1 : 0;
}

}  // namespace vardek::sim
