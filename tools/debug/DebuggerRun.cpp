// The debugger's run loop, what stops it, and the source level's way to the target.
#include <algorithm>
#include <cstdio>

#include "debug/Debugger.h"
#include "debug/Interrupts.h"
#include "debug/TerminalOutput.h"

namespace vardek::debug {
namespace {

// Modes for AG_GoStep: stop ends a go or step under way, step runs the given count of instructions
// (0 in EndWatch, 1 in StepInstruction), till runs to the address passed, and go runs with no
// target address.
constexpr std::uint32_t kGoStop = 1, kGoStep = 2, kGoTill = 3, kGo = 4;
constexpr std::uint32_t kPcRegister = 0x500;
// ORed into a 16-bit code address to form the address the driver and the breakpoint list use; pc
// 0x1234 becomes 0xFF001234.
constexpr std::uint32_t kCodeTag = 0xFF000000u;
// Highest runDepth_ allowed when a breakpoint's command starts; with 4, a fifth nested command
// fails.
constexpr int kMaxCommandDepth = 4;
constexpr int kEmulatorSlots = 4;
// What the target sent before it stopped is shown before the stop.
constexpr std::chrono::milliseconds kSerialCatchUpLimit{500};
// Used only for a --uart device that brought bytes during the watch: Settle waits for 30 ms of
// quiet, for at most 300 ms.
constexpr std::chrono::milliseconds kSerialQuiet{30};
constexpr std::chrono::milliseconds kSerialSettleLimit{300};

// Turns a nonzero AG_MemAcc result into text for both reads and writes; an unlisted code such as 7
// reads "the driver answered 7".
std::string ReadFailure(std::uint16_t result) {
  switch (result) {
    case 1: return "the driver refused (the target runs or is gone)";
    case 2: return "the target failed the read";
    case 5: return "the target failed the write";
    default: return "the driver answered " + std::to_string(result);
  }
}

}  // namespace

// Increments watchDepth_, which EndWatch decrements; only the outermost call clears interrupted_
// and records the serial count that CatchUpSerial compares against.
void Debugger::WatchRun() {
  // Runs nest (a step's go-tills, a breakpoint command's run): the outermost one watches.
  if (watchDepth_++ > 0) return;
  interrupted_ = false;
  serialBefore_ = uart_.ReceivedCount();
  StopWatcher::Lines lines;
  // Only an interactive session hands the watcher a line handler; otherwise lines stays empty and
  // watching_ stays false.
  if (interactive_) {
    {
      const std::lock_guard lock(runInputMutex_);
      runInput_.clear();
      runInputEnded_ = false;
    }
    lines = [this](const std::optional<std::string>& line) { OnLineWhileRunning(line); };
  }
  watching_ = interactive_;
  // The watcher calls back with timedOut true when setup_.goLimit runs out, and false for Ctrl-C.
  stopWatcher_.Arm(
      [this](bool timedOut) {
        SendStop(timedOut ? "Time limit of the go reached; stopping.\n" : "\nStopping.\n");
      },
      setup_.goLimit, std::move(lines));
}

void Debugger::EndWatch() {
  // An EndWatch with no open watch does nothing, so an unmatched call cannot push the depth below
  // zero.
  if (watchDepth_ == 0 || --watchDepth_ > 0) return;
  stopWatcher_.Disarm();
  watching_ = false;
  // A stop that came between two goes, or met a run's end, would stay pending in the driver
  // and end the next go at once: a step of no instructions takes it away.
  if (interrupted_ && connected_ && !lost_) driver_.AG_GoStep(kGoStep, 0, nullptr);
  CatchUpSerial();
}

void Debugger::Watch(bool on) {
  if (on)
    WatchRun();
  else
    EndWatch();
}

void Debugger::SendStop(std::string_view why) {
  Out(why);
  // Before the driver hears it: the source level looks at the flag when the step returns.
  interrupted_ = true;
  driver_.AG_GoStep(kGoStop, 0, nullptr);
}

// Waits up to 500 ms for serial bytes to catch up, then settles only a --uart device that received
// bytes since WatchRun, and flushes them to the terminal.
void Debugger::CatchUpSerial() {
  uart_.CatchUp(kSerialCatchUpLimit);
  if (uartFromUser_ && uart_.ReceivedCount() != serialBefore_)
    uart_.Settle(kSerialQuiet, kSerialSettleLimit);
  terminal::FlushSerial();
}

// On the watching thread while the target runs: an answer a message box waits for, or the
// commands that make sense now.
void Debugger::OnLineWhileRunning(const std::optional<std::string>& line) {
  {
    const std::lock_guard lock(runInputMutex_);
    // A nullopt line means input ended; it wakes any ReadDuringRun. While a message box waits
    // (runInputWanted_), a line is queued for it instead of being parsed as a command.
    if (!line) runInputEnded_ = true;
    if (!line || runInputWanted_) {
      if (line) runInput_.push_back(*line);
      runInputArrived_.notify_all();
      return;
    }
  }
  // With no message box waiting, the line is a command; only stop and uart are carried out during
  // a run.
  auto parsed = ParseCommand(*line);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    Fail(*error);
    return;
  }
  const auto& command = std::get<std::optional<Command>>(parsed);
  if (!command) return;
  switch (command->kind) {
    case CommandKind::Stop: SendStop("Stopping.\n"); return;
    case CommandKind::Uart: SendSerial(command->text); return;
    default:
      Fail("the target is running; stop it first (stop or Ctrl-C); uart works meanwhile");
      return;
  }
}

// Waits in 100 ms slices so it also notices an end request; it returns nullopt when input ended or
// an end was requested with no line queued.
std::optional<std::string> Debugger::ReadDuringRun(const std::string& prompt) {
  Out(prompt);
  std::unique_lock lock(runInputMutex_);
  runInputWanted_ = true;
  while (runInput_.empty() && !runInputEnded_ && interrupts::EndRequested() == 0)
    runInputArrived_.wait_for(lock, std::chrono::milliseconds(100));
  runInputWanted_ = false;
  if (runInput_.empty()) return std::nullopt;
  std::string line = std::move(runInput_.front());
  runInput_.pop_front();
  return line;
}

// Each pass starts one go or go-till, then decides from the new PC whether to stop, test a
// condition, run a breakpoint's command, or go again; every exit breaks to the single EndWatch
// below.
RunStop Debugger::RunTarget(std::optional<std::uint16_t> till) {
  RunStop stop;
  WatchRun();
  while (true) {
    if (interrupted_) {
      stop.kind = RunStop::Kind::Stopped;
      break;
    }
    goRefused_ = false;
    // Built even when there is no till; a till of 0x0200 goes to the driver as 0xFF000200.
    std::uint32_t address = kCodeTag | till.value_or(0);
    if (till)
      driver_.AG_GoStep(kGoTill, 0, &address);
    else
      driver_.AG_GoStep(kGo, 0, nullptr);
    source_->TargetChanged();
    if (lost_ || !connected_) {
      stop.kind = RunStop::Kind::Gone;
      break;
    }
    if (goRefused_) {
      stop.kind = RunStop::Kind::Failed;
      stop.message = "the go did not start: the driver could not set every breakpoint";
      if (setup_.debugType == 0)
        stop.message += " (" + std::to_string(breakpoints_.EnabledCount()) +
                        " enabled; the emulator has " + std::to_string(kEmulatorSlots) +
                        " slots, and a go to a place or a step over a call takes one more)";
      break;
    }
    // A go with a till that ends on its address counts as Arrived before any breakpoint at that
    // address is looked at.
    const auto pc = static_cast<std::uint16_t>(host_.pcVariable & 0xFFFF);
    if (till && pc == *till) {
      stop.kind = RunStop::Kind::Arrived;
      break;
    }
    // A halt that matches no breakpoint, or one that comes with a stop request, ends the run as
    // Stopped.
    const BreakpointList::Entry* found = breakpoints_.At(kCodeTag | pc);
    if (found == nullptr || interrupted_) {
      stop.kind = RunStop::Kind::Stopped;
      break;
    }
    // Fetched by number to get a mutable entry, since At returns a const one.
    BreakpointList::Entry& hit = *breakpoints_.Get(found->number);
    // A false condition goes on without counting a hit; a true one counts the hit, then an ignore
    // count above zero swallows it, so ignore 2 lets the third true hit stop.
    if (!hit.condition.empty()) {
      const auto holds = source_->ConditionHolds(hit.condition);
      if (auto* error = std::get_if<std::string>(&holds)) {
        stop = {RunStop::Kind::Breakpoint, hit.number, hit.temporary,
                "the condition of breakpoint " + std::to_string(hit.number) + " (" + hit.condition +
                    ") cannot be tested: " + *error};
        break;
      }
      if (!std::get<bool>(holds)) continue;
      ++hit.hits;
      if (hit.ignore > 0) {
        --hit.ignore;
        continue;
      }
    } else {
      ++hit.hits;
    }
    // CatchUpSerial puts earlier target output ahead of the stop line, and the command then runs
    // with the target halted.
    if (!hit.command.empty()) {
      // The commands run while the target is halted at the hit; then the run goes on.
      CatchUpSerial();
      source_->ShowStop("Breakpoint " + std::to_string(hit.number) + ",");
      if (!RunBreakpointCommand(hit)) {
        stop = {RunStop::Kind::Failed, hit.number, false,
                "the command of breakpoint " + std::to_string(hit.number) +
                    " failed; the run stops here"};
        break;
      }
      if (interrupted_ || quit_ || lost_) {
        stop.kind = lost_ ? RunStop::Kind::Gone : RunStop::Kind::Stopped;
        stop.message = "(stopped after the breakpoint's command)";
        break;
      }
      continue;
    }
    stop = {RunStop::Kind::Breakpoint, hit.number, hit.temporary, {}};
    break;
  }
  EndWatch();
  // Removed only when the run stops on it; a temporary breakpoint whose command runs, or whose hit
  // is ignored, stays.
  if (stop.kind == RunStop::Kind::Breakpoint && stop.temporary)
    breakpoints_.Remove(stop.breakpoint);
  source_->TargetChanged();
  return stop;
}

// Source-level steps nest; each one opens a watch, and only the outermost collects the link's
// lines and, when it ends, prints the first 8 with their repeat counts, adding "; ..." when there
// are more.
void Debugger::Quiet(bool on) {
  std::vector<std::pair<std::string, int>> lines;
  // A breakpoint's command may step while a step runs: the outer one watches and sums up.
  if (on) {
    WatchRun();
    const std::lock_guard lock(quietMutex_);
    if (quietDepth_++ == 0) quietLines_.emplace();
    return;
  }
  // An off with no step under way is ignored, which keeps EndWatch and quietDepth_ paired.
  if (quietDepth_ == 0) return;
  EndWatch();
  {
    const std::lock_guard lock(quietMutex_);
    if (--quietDepth_ > 0) return;
    if (quietLines_) lines = std::move(*quietLines_);
    quietLines_.reset();
  }
  if (lines.empty()) return;
  constexpr std::size_t kShown = 8;
  std::string summary = "(the link said: ";
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) {
    if (i > 0) summary += "; ";
    summary += lines[i].first;
    if (lines[i].second > 1) summary += " (" + std::to_string(lines[i].second) + " times)";
  }
  if (lines.size() > kShown) summary += "; ...";
  Out(summary + ")\n");
}

bool Debugger::RunBreakpointCommand(const BreakpointList::Entry& entry) {
  if (runDepth_ >= kMaxCommandDepth) return Fail("breakpoint commands nest too deep");
  ++runDepth_;
  Out("(breakpoint command) " + entry.command + "\n");
  // Copied before Execute, because the command may delete the entry that entry refers to.
  const std::string command = entry.command;  // the command may delete its own breakpoint
  const bool ok = Execute(command);
  --runDepth_;
  return ok;
}

// Only on the emulator link: with 6 breakpoints enabled and 4 slots, it warns that a go fails
// until 2 are disabled or deleted.
void Debugger::WarnAboutSlots() {
  if (setup_.debugType != 0) return;
  const int enabled = breakpoints_.EnabledCount();
  if (enabled <= kEmulatorSlots) return;
  Out("warning: " + std::to_string(enabled) + " breakpoints are enabled and the emulator has " +
      std::to_string(kEmulatorSlots) + " slots: a go fails until " +
      std::to_string(enabled - kEmulatorSlots) + (enabled - kEmulatorSlots == 1 ? " is" : " are") +
      " disabled or deleted\n");
}

std::optional<std::string> Debugger::ReadMemory(Space space, std::uint32_t address,
                                                std::span<std::uint8_t> bytes) {
  if (!connected_) return std::string("not connected; use connect first");
  // An empty span succeeds without calling the driver; operation 1 of AG_MemAcc reads.
  if (bytes.empty()) return std::nullopt;
  AddressRecord record{EncodeAddress(space, address), 0};
  const std::uint16_t result =
      driver_.AG_MemAcc(1, bytes.data(), &record, static_cast<std::uint32_t>(bytes.size()));
  if (result != 0)
    return DescribeAddress(space, address) + " cannot be read: " + ReadFailure(result);
  return std::nullopt;
}

std::optional<std::string> Debugger::WriteMemory(Space space, std::uint32_t address,
                                                 std::span<const std::uint8_t> bytes) {
  if (!connected_) return std::string("not connected; use connect first");
  if (bytes.empty()) return std::nullopt;
  // The driver takes a non-const buffer, so the bytes are copied before operation 2 writes them.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  AddressRecord record{EncodeAddress(space, address), 0};
  const std::uint16_t result =
      driver_.AG_MemAcc(2, copy.data(), &record, static_cast<std::uint32_t>(copy.size()));
  if (result != 0)
    return DescribeAddress(space, address) + " cannot be written: " + ReadFailure(result);
  return std::nullopt;
}

std::optional<std::string> Debugger::WritePc(std::uint16_t pc) {
  if (!connected_) return std::string("not connected; use connect first");
  RegisterValue value{};
  value.u32 = kCodeTag | pc;
  // Operation 2 writes register 0x500; host_.pcVariable is updated on success so Pc agrees at
  // once.
  if (driver_.AG_RegAcc(2, kPcRegister, &value) != 0)
    return std::string("the driver did not change the PC");
  host_.pcVariable = value.u32;
  return std::nullopt;
}

bool Debugger::StepInstruction() {
  // The result tells the source level only whether the target is still reachable, not where it
  // halted.
  driver_.AG_GoStep(kGoStep, 1, nullptr);
  return !lost_ && connected_;
}

// Translates RunTarget's stop for the source level; breakpoint and stop messages are printed here,
// and a Gone stop is printed nowhere here.
source::RunOutcome Debugger::RunUntil(std::uint16_t address) {
  const RunStop stop = RunTarget(address);
  switch (stop.kind) {
    case RunStop::Kind::Arrived: return source::RunOutcome::Arrived;
    case RunStop::Kind::Breakpoint:
    case RunStop::Kind::Stopped:
      if (!stop.message.empty()) Fail(stop.message);
      return source::RunOutcome::StoppedElsewhere;
    case RunStop::Kind::Failed: Fail(stop.message); return source::RunOutcome::Failed;
    case RunStop::Kind::Gone: return source::RunOutcome::Failed;
  }
  return source::RunOutcome::Failed;
}

// Low 16 bits of the PC last recorded in host_, without asking the driver.
std::uint16_t Debugger::Pc() { return static_cast<std::uint16_t>(host_.pcVariable & 0xFFFF); }

}  // namespace vardek::debug
