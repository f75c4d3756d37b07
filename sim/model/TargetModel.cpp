/*
 * Wires the simulated chip together. Reads and writes by memory space go to internal RAM, external
 * RAM, flash or the SFR bus. Each instruction runs through the core, with timer ticks, a serial
 * receive check and an interrupt poll around it. Runs execute on the caller's thread or on
 * runThread_. One atomic byte, status_, holds both the running bit and the last stop reason, so
 * other threads read it without a lock. runStateMutex_ orders a run's start and end against
 * RequestHalt. Breakpoint slots are mirrored into a bitmap so the run loop tests each PC with one
 * shift and mask.
 */
#include "sim/model/TargetModel.h"

namespace vardek::sim {
namespace {

// Data and Idata addresses wrap modulo 256, so address 0x1A5 reaches 0xA5; code addresses wrap
// modulo 64 KiB.
constexpr std::uint32_t kDirectSpaceSize = 0x100;
constexpr std::uint32_t kCodeSpaceSize = 0x10000;

}  // namespace

std::string_view ToString(StopReason reason) {
  switch (reason) {
    case StopReason::None: return "none";
    case StopReason::Step: return "step";
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::BreakInstruction: return "break instruction";
    case StopReason::HaltRequest: return "halt request";
    case StopReason::InstructionLimit: return "instruction limit";
  }
  return "unknown";
}

void TargetModel::BreakpointMap::Rebuild(
    const std::array<std::optional<std::uint16_t>, kBreakpointSlots>& slots) {
  // The map is rebuilt from all slots every time, so clearing one slot leaves its address armed
  // when another slot still holds the same address.
  words_.fill(0);
  for (const auto& slot : slots) {
    // The high ten bits pick the word and the low six bits pick the bit. Address 0x0105 (261), for
    // example, sets bit 5 of word 4.
    if (slot) words_[*slot >> 6] |= std::uint64_t{1} << (*slot & 63);
  }
}

TargetModel::TargetModel() { Reset(); }

TargetModel::~TargetModel() {
  // The halt is requested before the join, so a run on runThread_ stops and the thread ends before
  // the members it uses are destroyed.
  RequestHalt();
  if (runThread_.joinable()) runThread_.join();
}

void TargetModel::Reset() {
  memory_.ResetSfrs();
  flashController_.Reset();
  interrupts_.Reset();
  serial_.Reset();
  // The timers cache whether anything can count, so the cache is recomputed from the reset TCON
  // and TMOD.
  timers_.ControlChanged();
  core_.SetPc(0);
  instructions_ = 0;
  machineCycles_ = 0;
  status_.store(static_cast<std::uint8_t>(StopReason::None), std::memory_order_release);
}

std::uint8_t TargetModel::Read(MemorySpace space, std::uint32_t address) {
  switch (space) {
    case MemorySpace::Data: {
      const auto direct = static_cast<std::uint8_t>(address % kDirectSpaceSize);
      // Direct addresses below kSfrBase are RAM. Addresses at or above it go through the SFR bus
      // with its side effects. Idata below reaches all 256 RAM bytes instead.
      return direct < Memories::kSfrBase ? memory_.iram[direct] : sfrBus_.Read(direct);
    }
    case MemorySpace::Idata: return memory_.iram[address % kDirectSpaceSize];
    case MemorySpace::Xdata: return memory_.xram[address % Memories::kXramSize];
    case MemorySpace::Code: return flash_.data()[address % kCodeSpaceSize];
  }
  return 0;
}

void TargetModel::Write(MemorySpace space, std::uint32_t address, std::uint8_t value) {
  switch (space) {
    case MemorySpace::Data: {
      const auto direct = static_cast<std::uint8_t>(address % kDirectSpaceSize);
      if (direct < Memories::kSfrBase) {
        memory_.iram[direct] = value;
      } else {
        sfrBus_.Write(direct, value);
      }
      break;
    }
    case MemorySpace::Idata: memory_.iram[address % kDirectSpaceSize] = value; break;
    case MemorySpace::Xdata: memory_.xram[address % Memories::kXramSize] = value; break;
    // Each code byte is handed to the flash as a one-byte span at the wrapped address.
    case MemorySpace::Code: flash_.Load(address % kCodeSpaceSize, std::span(&value, 1)); break;
  }
}

void TargetModel::Read(MemorySpace space, std::uint32_t address, std::span<std::uint8_t> bytes) {
  // The address advances per byte and wraps inside the single-byte call, so a span that runs past
  // the end of a space continues at its start.
  for (auto& byte : bytes) byte = Read(space, address++);
}

void TargetModel::Write(MemorySpace space, std::uint32_t address,
                        std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) Write(space, address++, byte);
}

std::string TargetModel::LoadProgram(const formats::HexRead& read) {
  // An error text is returned before anything is written. Otherwise each segment goes through
  // Code-space writes, so addresses wrap at 64 KiB.
  if (const auto* error = std::get_if<std::string>(&read)) return *error;
  for (const auto& segment : std::get<formats::HexImage>(read).segments)
    Write(MemorySpace::Code, segment.start, segment.bytes);
  return {};
}

void TargetModel::Advance(unsigned machineCycles) {
  machineCycles_ += machineCycles;
  timers_.Tick(machineCycles);
}

// One instruction and the interrupt poll after it; false on BPT. The timers count the first
// machine cycle before the instruction takes effect and the others after it, so the instruction
// that sets TR0 does not count and the one that clears it does. A byte waiting on the serial line
// arrives after an instruction, in time for the interrupt poll.
bool TargetModel::ExecuteInstruction() {
  ++instructions_;
  const unsigned cycles = core_.NextInstructionCycles();
  // When the core reports zero cycles, only Execute runs and its result is returned: no time
  // passes, no serial byte arrives and no interrupt is polled.
  if (cycles == 0) return core_.Execute();
  Advance(1);
  core_.Execute();
  // A two-cycle instruction, for example, advances one cycle before Execute and one after.
  Advance(cycles - 1);
  serial_.PollReceiver(machineCycles_);
  if (const std::uint16_t vector = interrupts_.Poll(); vector != InterruptController::kNone) {
    core_.EnterInterrupt(vector);
    Advance(Core8051::kInterruptEntryCycles);
  }
  return true;
}

StopReason TargetModel::Step() {
  const StopReason reason = ExecuteInstruction() ? StopReason::Step : StopReason::BreakInstruction;
  // The listener runs before the stop reason is stored, so output passes on before a watcher sees
  // the step end.
  Stopped();
  status_.store(static_cast<std::uint8_t>(reason), std::memory_order_release);
  return reason;
}

StopReason TargetModel::RunLoop(RunLimits limits) {
  std::uint64_t left = limits.maxInstructions;
  // The first instruction is not checked against the breakpoints: a run resumed from a
  // breakpoint address must get past it.
  if (haltRequested_.load(std::memory_order_relaxed)) return StopReason::HaltRequest;
  // A zero budget stops before executing anything.
  if (left == 0) return StopReason::InstructionLimit;
  for (;;) {
    if (!ExecuteInstruction()) return StopReason::BreakInstruction;
    --left;
    if (haltRequested_.load(std::memory_order_relaxed)) return StopReason::HaltRequest;
    // The breakpoint test looks at the new PC after an instruction, so a stop leaves PC on the
    // armed address with its instruction not yet executed. A halt request wins over a breakpoint
    // and over the limit.
    if (armed_.ArmedAt(core_.Pc())) return StopReason::Breakpoint;
    if (left == 0) return StopReason::InstructionLimit;
  }
}

bool TargetModel::BeginRun() {
  const std::scoped_lock lock(runStateMutex_);
  // Test and set happen under the lock, so of two concurrent starts only one sees the running bit
  // clear.
  if (status_.load(std::memory_order_relaxed) & kRunningBit) return false;
  status_.store(kRunningBit | static_cast<std::uint8_t>(StopReason::None),
                std::memory_order_release);
  return true;
}

void TargetModel::SetStopListener(std::function<void()> listener) {
  const std::scoped_lock lock(stopListenerMutex_);
  stopListener_ = std::move(listener);
}

void TargetModel::Stopped() {
  const std::scoped_lock lock(stopListenerMutex_);
  if (stopListener_) stopListener_();
}

StopReason TargetModel::FinishRun(StopReason reason) {
  runEnd_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                std::memory_order_relaxed);
  Stopped();
  const std::scoped_lock lock(runStateMutex_);
  // The halt flag and the status change together under the lock. A halt requested after this point
  // finds no running bit and is ignored, and a halt from this run cannot stop the next one.
  haltRequested_.store(false, std::memory_order_relaxed);
  status_.store(static_cast<std::uint8_t>(reason), std::memory_order_release);
  return reason;
}

StopReason TargetModel::Run(RunLimits limits) {
  // While another run is active this returns None, the reason stored with the running bit.
  if (!BeginRun()) return LastStopReason();
  return FinishRun(RunLoop(limits));
}

bool TargetModel::StartRun(RunLimits limits) {
  if (!BeginRun()) return false;
  if (runThread_.joinable()) runThread_.join();  // the previous run has already finished
  // BeginRun has already set the running bit, so IsRunning is true before the thread starts.
  // limits is copied into the lambda.
  runThread_ = std::jthread([this, limits] { FinishRun(RunLoop(limits)); });
  return true;
}

StopReason TargetModel::WaitUntilStopped() {
  // After a run made with Run no thread is joinable, and this only returns the stored reason.
  if (runThread_.joinable()) runThread_.join();
  return LastStopReason();
}

void TargetModel::RequestHalt() {
  const std::scoped_lock lock(runStateMutex_);
  // Under the lock a request cannot fall between FinishRun clearing the flag and storing the idle
  // status.
  if (status_.load(std::memory_order_relaxed) & kRunningBit)
    haltRequested_.store(true, std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point TargetModel::LastRunEnd() const {
  // runEnd_ holds the tick count since the clock's epoch; its initial 0 gives the epoch itself.
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(runEnd_.load(std::memory_order_relaxed)));
}

bool TargetModel::IsRunning() const {
  return (status_.load(std::memory_order_acquire) & kRunningBit) != 0;
}

StopReason TargetModel::LastStopReason() const {
  // Masking off the running bit leaves the reason, which is None for as long as a run is active.
  return static_cast<StopReason>(status_.load(std::memory_order_acquire) & ~kRunningBit);
}

bool TargetModel::SetBreakpoint(std::size_t slot, std::uint16_t address) {
  if (slot >= kBreakpointSlots) return false;
  slots_[slot] = address;
  armed_.Rebuild(slots_);
  return true;
}

bool TargetModel::ClearBreakpoint(std::size_t slot) {
  if (slot >= kBreakpointSlots) return false;
  slots_[slot].reset();
  armed_.Rebuild(slots_);
  return true;
}

void TargetModel::ClearBreakpoints() {
  slots_.fill(std::nullopt);
  armed_.Rebuild(slots_);
}

std::optional<std::uint16_t> TargetModel::Breakpoint(std::size_t slot) const {
  if (slot >= kBreakpointSlots) return std::nullopt;
  return slots_[slot];
}

void TargetModel::SetFlashBehaviour(const FlashBehaviour& behaviour) {
  // The first three knobs go to the flash and the last two to its controller.
  flash_.SetEraseBusyReads(behaviour.eraseBusyStatusReads);
  flash_.SetProgramBusyReads(behaviour.programBusyStatusReads);
  flash_.SetWriteEnableNeverLatches(behaviour.writeEnableNeverLatches);
  flashController_.SetDoneDelayReads(behaviour.transferDoneDelayReads);
  flashController_.SetNeverDone(behaviour.transferNeverDone);
}

}  // namespace vardek::sim
