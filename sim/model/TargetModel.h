#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "sim/model/Core8051.h"
#include "sim/model/InterruptController.h"
#include "formats/IntelHex.h"
#include "sim/model/Memories.h"
#include "sim/model/SerialPort.h"
#include "sim/model/SfrBus.h"
#include "sim/model/SpiFlash.h"
#include "sim/model/SpiFlashController.h"
#include "sim/model/Timers.h"

namespace vardek::sim {

enum class StopReason : std::uint8_t {
  None,              // not stopped by anything since reset
  Step,              // a single step completed
  Breakpoint,        // reached the address of a breakpoint slot; PC is that address
  BreakInstruction,  // executed BPT (0xA5); PC is one past it
  HaltRequest,       // requestHalt() from another thread
  InstructionLimit,  // the run's instruction budget is used up
};

constexpr bool IsBreakpointStop(StopReason reason) {
  return reason == StopReason::Breakpoint || reason == StopReason::BreakInstruction;
}
std::string_view ToString(StopReason reason);

enum class MemorySpace : std::uint8_t {
  Data,   // direct addressing: 0x00-0x7F internal RAM, 0x80-0xFF SFRs through the SFR bus
  Idata,  // indirect addressing: internal RAM 0x00-0xFF
  Xdata,  // external RAM, 64 KiB
  Code,   // program memory, the flash; writes overwrite bytes as an image load does
};

struct RunLimits {
  std::uint64_t maxInstructions = std::numeric_limits<std::uint64_t>::max();
};

// Knobs of the flash and its controller, for the driver's failure paths.
struct FlashBehaviour {
  unsigned eraseBusyStatusReads =
      0;  // read-status commands that still show busy after a chip erase
  unsigned programBusyStatusReads = 0;   // ... after a page program
  unsigned transferDoneDelayReads = 0;   // SPIFCTRL reads that show a transfer not done yet
  bool transferNeverDone = false;        // SPIFCTRL bit 3 never rises
  bool writeEnableNeverLatches = false;  // write enable is accepted but never latches
};

// The simulated Vardek chip: memories, the SPI flash behind its controller, the 8051 core, four
// hardware breakpoint slots and run control.
//
// Threads: one thread at a time drives the model (memory, registers, step, run, breakpoints,
// flash). While a run is active, other threads may only call requestHalt(), isRunning(),
// lastStopReason(), stoppedOnBreakpoint() and the serial output readers.
class TargetModel {
 public:
  static constexpr std::size_t kBreakpointSlots = 4;

  TargetModel();
  ~TargetModel();
  TargetModel(const TargetModel&) = delete;
  TargetModel& operator=(const TargetModel&) = delete;

  // Chip reset: SFRs to their reset values, PC 0, stop reason None. RAM, flash, breakpoint slots,
  // flash knobs and the serial output stay.
  void Reset();

  // Memory by space; addresses wrap within the space. Data space 0x80-0xFF goes through the SFR
  // bus, so reads and writes have the same side effects as the core's (flash controller, SBUF).
  std::uint8_t Read(MemorySpace space, std::uint32_t address);
  void Write(MemorySpace space, std::uint32_t address, std::uint8_t value);
  void Read(MemorySpace space, std::uint32_t address, std::span<std::uint8_t> bytes);
  void Write(MemorySpace space, std::uint32_t address, std::span<const std::uint8_t> bytes);
  std::uint8_t ReadSfr(std::uint8_t address) { return Read(MemorySpace::Data, address); }
  void WriteSfr(std::uint8_t address, std::uint8_t value) {
    Write(MemorySpace::Data, address, value);
  }
  // Loads an Intel HEX image into code memory; returns the reader's error text, empty on success.
  std::string LoadProgram(const formats::HexRead& read);

  std::uint16_t Pc() const { return core_.Pc(); }
  void SetPc(std::uint16_t pc) { core_.SetPc(pc); }

  // One instruction (plus an interrupt call it lets in); Step, or BreakInstruction on BPT.
  StopReason Step();
  // Runs on the calling thread until a breakpoint slot address, BPT, a halt request or the limit.
  // The instruction at the start address always executes, breakpoint or not. isRunning() turns true
  // on entry; a halt requested before that is ignored, so a caller that starts its own thread and
  // must not lose an early halt uses startRun() instead.
  StopReason Run(RunLimits limits = {});
  // Same run on the model's own thread; isRunning() is true as soon as this returns true. False
  // when a run is already active.
  bool StartRun(RunLimits limits = {});
  // Waits for a run started by startRun() to stop; returns its stop reason.
  StopReason WaitUntilStopped();
  // Stops the active run before its next instruction. Ignored when no run is active.
  void RequestHalt();

  bool IsRunning() const;
  StopReason LastStopReason() const;  // None while a run is active
  bool StoppedOnBreakpoint() const { return IsBreakpointStop(LastStopReason()); }
  // When the last run stopped (steady clock); the epoch before any run has stopped. For
  // measuring how soon a debugger notices a stop.
  std::chrono::steady_clock::time_point LastRunEnd() const;

  // Since reset; read them while stopped.
  std::uint64_t InstructionsExecuted() const { return instructions_; }
  std::uint64_t MachineCycles() const { return machineCycles_; }

  // Slots 0 to 3; false for a slot number out of range. Change them only while stopped.
  bool SetBreakpoint(std::size_t slot, std::uint16_t address);
  bool ClearBreakpoint(std::size_t slot);
  void ClearBreakpoints();
  std::optional<std::uint16_t> Breakpoint(std::size_t slot) const;

  // Direct flash access for the emulator's own commands (erase, program, read): no write enable,
  // never busy.
  SpiFlash& Flash() { return flash_; }
  const SpiFlash& Flash() const { return flash_; }
  void SetFlashBehaviour(const FlashBehaviour& behaviour);

  // Bytes the program wrote to SBUF; safe from any thread.
  std::string TakeSerialOutput() { return serial_.TakeOutput(); }
  std::string SerialOutput() const { return serial_.Output(); }
  // The serial receive line, also while the core runs: bytes for the program (see SerialPort),
  // and a call when output starts waiting.
  std::size_t FeedSerialInput(std::string_view bytes) { return serial_.FeedInput(bytes); }
  void SetSerialOutputListener(std::function<void()> listener) {
    serial_.SetOutputListener(std::move(listener));
  }
  // Called on the thread that ran the core when a run or a step ends, before the stop shows
  // (isRunning() false, step() returned): what the program sent can go out before anyone
  // learns of the stop. Keep it short; empty to remove.
  void SetStopListener(std::function<void()> listener);

 private:
  class BreakpointMap {
   public:
    bool ArmedAt(std::uint16_t address) const {
      return (words_[address >> 6] >> (address & 63)) & 1;
    }
    void Rebuild(const std::array<std::optional<std::uint16_t>, kBreakpointSlots>& slots);

   private:
    std::array<std::uint64_t, 0x10000 / 64> words_{};
  };

  static constexpr std::uint8_t kRunningBit = 0x80;

  bool ExecuteInstruction();
  void Advance(unsigned machineCycles);
  StopReason RunLoop(RunLimits limits);
  bool BeginRun();
  StopReason FinishRun(StopReason reason);
  void Stopped();

  Memories memory_;
  SpiFlash flash_;
  SpiFlashController flashController_{flash_};
  Timers timers_{memory_};
  InterruptController interrupts_{memory_};
  SerialPort serial_{memory_};
  SfrBus sfrBus_{memory_, timers_, interrupts_, serial_, flashController_};
  Core8051 core_{memory_, sfrBus_, interrupts_, flash_.data()};

  std::array<std::optional<std::uint16_t>, kBreakpointSlots> slots_{};
  BreakpointMap armed_;
  std::uint64_t instructions_ = 0;
  std::uint64_t machineCycles_ = 0;

  std::mutex
      runStateMutex_;  // orders run start/end against requestHalt(); never taken per instruction
  std::atomic<std::uint8_t> status_{
      static_cast<std::uint8_t>(StopReason::None)};  // kRunningBit | StopReason
  std::atomic<bool> haltRequested_{false};
  std::atomic<std::chrono::steady_clock::rep> runEnd_{0};  // lastRunEnd() since the clock's epoch
  std::mutex stopListenerMutex_;                           // taken once per run end or step
  std::function<void()> stopListener_;
  std::jthread runThread_;
};

}  // namespace vardek::sim
