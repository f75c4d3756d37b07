#include "sim/model/TargetModel.h"

namespace vardek::sim {
namespace {

constexpr std::uint32_t kDirectSpaceSize = 0x100;
constexpr std::uint32_t kCodeSpaceSize = 0x10000;

}  // namespace

std::string_view toString(StopReason reason) {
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

void TargetModel::BreakpointMap::rebuild(
    const std::array<std::optional<std::uint16_t>, kBreakpointSlots>& slots) {
  words_.fill(0);
  for (const auto& slot : slots) {
    if (slot) words_[*slot >> 6] |= std::uint64_t{1} << (*slot & 63);
  }
}

TargetModel::TargetModel() { reset(); }

TargetModel::~TargetModel() {
  requestHalt();
  if (runThread_.joinable()) runThread_.join();
}

void TargetModel::reset() {
  memory_.resetSfrs();
  flashController_.reset();
  interrupts_.reset();
  serial_.reset();
  timers_.controlChanged();
  core_.setPc(0);
  instructions_ = 0;
  machineCycles_ = 0;
  status_.store(static_cast<std::uint8_t>(StopReason::None), std::memory_order_release);
}

std::uint8_t TargetModel::read(MemorySpace space, std::uint32_t address) {
  switch (space) {
    case MemorySpace::Data: {
      const auto direct = static_cast<std::uint8_t>(address % kDirectSpaceSize);
      return direct < Memories::kSfrBase ? memory_.iram[direct] : sfrBus_.read(direct);
    }
    case MemorySpace::Idata: return memory_.iram[address % kDirectSpaceSize];
    case MemorySpace::Xdata: return memory_.xram[address % Memories::kXramSize];
    case MemorySpace::Code: return flash_.data()[address % kCodeSpaceSize];
  }
  return 0;
}

void TargetModel::write(MemorySpace space, std::uint32_t address, std::uint8_t value) {
  switch (space) {
    case MemorySpace::Data: {
      const auto direct = static_cast<std::uint8_t>(address % kDirectSpaceSize);
      if (direct < Memories::kSfrBase) {
        memory_.iram[direct] = value;
      } else {
        sfrBus_.write(direct, value);
      }
      break;
    }
    case MemorySpace::Idata: memory_.iram[address % kDirectSpaceSize] = value; break;
    case MemorySpace::Xdata: memory_.xram[address % Memories::kXramSize] = value; break;
    case MemorySpace::Code: flash_.load(address % kCodeSpaceSize, std::span(&value, 1)); break;
  }
}

void TargetModel::read(MemorySpace space, std::uint32_t address, std::span<std::uint8_t> bytes) {
  for (auto& byte : bytes) byte = read(space, address++);
}

void TargetModel::write(MemorySpace space, std::uint32_t address,
                        std::span<const std::uint8_t> bytes) {
  for (const auto byte : bytes) write(space, address++, byte);
}

std::string TargetModel::loadProgram(const formats::HexRead& read) {
  if (const auto* error = std::get_if<std::string>(&read)) return *error;
  for (const auto& segment : std::get<formats::HexImage>(read).segments)
    write(MemorySpace::Code, segment.start, segment.bytes);
  return {};
}

void TargetModel::advance(unsigned machineCycles) {
  machineCycles_ += machineCycles;
  timers_.tick(machineCycles);
}

// One instruction and the interrupt poll after it; false on BPT. The timers count the first
// machine cycle before the instruction takes effect and the others after it, so the instruction
// that sets TR0 does not count and the one that clears it does. A byte waiting on the serial line
// arrives after an instruction, in time for the interrupt poll.
bool TargetModel::executeInstruction() {
  ++instructions_;
  const unsigned cycles = core_.nextInstructionCycles();
  if (cycles == 0) return core_.execute();
  advance(1);
  core_.execute();
  advance(cycles - 1);
  serial_.pollReceiver(machineCycles_);
  if (const std::uint16_t vector = interrupts_.poll(); vector != InterruptController::kNone) {
    core_.enterInterrupt(vector);
    advance(Core8051::kInterruptEntryCycles);
  }
  return true;
}

StopReason TargetModel::step() {
  const StopReason reason = executeInstruction() ? StopReason::Step : StopReason::BreakInstruction;
  stopped();
  status_.store(static_cast<std::uint8_t>(reason), std::memory_order_release);
  return reason;
}

StopReason TargetModel::runLoop(RunLimits limits) {
  std::uint64_t left = limits.maxInstructions;
  // The first instruction is not checked against the breakpoints: a run resumed from a
  // breakpoint address must get past it.
  if (haltRequested_.load(std::memory_order_relaxed)) return StopReason::HaltRequest;
  if (left == 0) return StopReason::InstructionLimit;
  for (;;) {
    if (!executeInstruction()) return StopReason::BreakInstruction;
    --left;
    if (haltRequested_.load(std::memory_order_relaxed)) return StopReason::HaltRequest;
    if (armed_.armedAt(core_.pc())) return StopReason::Breakpoint;
    if (left == 0) return StopReason::InstructionLimit;
  }
}

bool TargetModel::beginRun() {
  const std::scoped_lock lock(runStateMutex_);
  if (status_.load(std::memory_order_relaxed) & kRunningBit) return false;
  status_.store(kRunningBit | static_cast<std::uint8_t>(StopReason::None),
                std::memory_order_release);
  return true;
}

void TargetModel::setStopListener(std::function<void()> listener) {
  const std::scoped_lock lock(stopListenerMutex_);
  stopListener_ = std::move(listener);
}

void TargetModel::stopped() {
  const std::scoped_lock lock(stopListenerMutex_);
  if (stopListener_) stopListener_();
}

StopReason TargetModel::finishRun(StopReason reason) {
  runEnd_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                std::memory_order_relaxed);
  stopped();
  const std::scoped_lock lock(runStateMutex_);
  haltRequested_.store(false, std::memory_order_relaxed);
  status_.store(static_cast<std::uint8_t>(reason), std::memory_order_release);
  return reason;
}

StopReason TargetModel::run(RunLimits limits) {
  if (!beginRun()) return lastStopReason();
  return finishRun(runLoop(limits));
}

bool TargetModel::startRun(RunLimits limits) {
  if (!beginRun()) return false;
  if (runThread_.joinable()) runThread_.join();  // the previous run has already finished
  runThread_ = std::jthread([this, limits] { finishRun(runLoop(limits)); });
  return true;
}

StopReason TargetModel::waitUntilStopped() {
  if (runThread_.joinable()) runThread_.join();
  return lastStopReason();
}

void TargetModel::requestHalt() {
  const std::scoped_lock lock(runStateMutex_);
  if (status_.load(std::memory_order_relaxed) & kRunningBit)
    haltRequested_.store(true, std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point TargetModel::lastRunEnd() const {
  return std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(runEnd_.load(std::memory_order_relaxed)));
}

bool TargetModel::isRunning() const {
  return (status_.load(std::memory_order_acquire) & kRunningBit) != 0;
}

StopReason TargetModel::lastStopReason() const {
  return static_cast<StopReason>(status_.load(std::memory_order_acquire) & ~kRunningBit);
}

bool TargetModel::setBreakpoint(std::size_t slot, std::uint16_t address) {
  if (slot >= kBreakpointSlots) return false;
  slots_[slot] = address;
  armed_.rebuild(slots_);
  return true;
}

bool TargetModel::clearBreakpoint(std::size_t slot) {
  if (slot >= kBreakpointSlots) return false;
  slots_[slot].reset();
  armed_.rebuild(slots_);
  return true;
}

void TargetModel::clearBreakpoints() {
  slots_.fill(std::nullopt);
  armed_.rebuild(slots_);
}

std::optional<std::uint16_t> TargetModel::breakpoint(std::size_t slot) const {
  if (slot >= kBreakpointSlots) return std::nullopt;
  return slots_[slot];
}

void TargetModel::setFlashBehaviour(const FlashBehaviour& behaviour) {
  flash_.setEraseBusyReads(behaviour.eraseBusyStatusReads);
  flash_.setProgramBusyReads(behaviour.programBusyStatusReads);
  flash_.setWriteEnableNeverLatches(behaviour.writeEnableNeverLatches);
  flashController_.setDoneDelayReads(behaviour.transferDoneDelayReads);
  flashController_.setNeverDone(behaviour.transferNeverDone);
}

}  // namespace vardek::sim
