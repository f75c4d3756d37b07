// Stepping, running to breakpoint slots and BPT, instruction budgets, and halting a run from
// another thread.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

// Safety net for runs that a test expects to be halted: ends them (and fails the test) if the
// halt never arrives, instead of hanging.
constexpr RunLimits kHaltExpected{2'000'000'000};

// Adds a straight-line program and a way to wait until another thread's run has started.
class RunControlTest : public ModelTest {
 protected:
  // 0x0000: 32 NOPs, then an endless loop at 0x0020.
  void LoadStraightLineThenLoop() {
    // With one NOP per address, PC and the instruction count stay equal from 0x0000 through
    // 0x001F. Several tests rely on that.
    for (std::uint16_t address = 0; address < 0x20; ++address) LoadCode(address, {op::kNop});
    LoadCode(0x0020, {op::kSjmp, op::kToSelf});
  }

  // Spins until the model reports a run in progress. A halt requested before the run starts is
  // dropped, so tests that halt must wait here first.
  static void WaitUntilRunning(const TargetModel& target) {
    while (!target.IsRunning()) std::this_thread::yield();
  }
};

// BPT at 0x0002 counts as executed. The run stops with PC one past it at 0x0003 after three
// instructions. The INC A after BPT never runs, so A holds the 1 from the first INC A.
TEST_F(RunControlTest, BreakInstructionStopsWithPcOnePastIt) {
  LoadCode(0x0000, {op::kNop, op::kIncA, op::kBpt, op::kIncA});
  EXPECT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Pc(), 0x0003);
  EXPECT_TRUE(model.StoppedOnBreakpoint());
  EXPECT_EQ(model.ReadSfr(0xE0), 1) << "the instruction after BPT did not run";
  EXPECT_EQ(model.InstructionsExecuted(), 3u);
}

// A step that executes BPT reports BreakInstruction rather than Step. Only then does the model
// show a breakpoint stop.
TEST_F(RunControlTest, SteppingOntoBreakInstructionReportsIt) {
  LoadCode(0x0000, {op::kNop, op::kBpt});
  EXPECT_EQ(model.Step(), StopReason::Step);
  EXPECT_FALSE(model.StoppedOnBreakpoint());
  EXPECT_EQ(model.Step(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Pc(), 0x0002);
  EXPECT_TRUE(model.StoppedOnBreakpoint());
}

// The slots are set out of address order, yet each run stops at the nearest address ahead. The
// stops therefore come as 0x0005, 0x000A, 0x0011, 0x0018, and each resume moves past the slot it
// stopped on.
TEST_F(RunControlTest, EachOfTheFourSlotsStopsBeforeItsAddress) {
  LoadStraightLineThenLoop();
  const std::array<std::uint16_t, TargetModel::kBreakpointSlots> addresses{0x0011, 0x0005, 0x0018,
                                                                           0x000A};
  for (std::size_t slot = 0; slot < addresses.size(); ++slot)
    ASSERT_TRUE(model.SetBreakpoint(slot, addresses[slot]));
  for (const std::uint16_t expected : {0x0005, 0x000A, 0x0011, 0x0018}) {
    EXPECT_EQ(model.Run(), StopReason::Breakpoint);
    EXPECT_EQ(model.Pc(), expected);
    // For example, stopping before the NOP at 0x0011 means the 0x11 NOPs before it have run.
    EXPECT_EQ(model.InstructionsExecuted(), expected)
        << "one NOP per address, the one at the breakpoint not yet run";
    EXPECT_TRUE(model.StoppedOnBreakpoint());
  }
}

TEST_F(RunControlTest, ClearedSlotsNoLongerStop) {
  LoadStraightLineThenLoop();
  // All four slots hold 0x0008, then slot 1 moves to 0x000C. Clearing slots 0, 2 and 3 leaves
  // 0x000C as the only active address.
  for (std::size_t slot = 0; slot < TargetModel::kBreakpointSlots; ++slot)
    model.SetBreakpoint(slot, 0x0008);
  model.SetBreakpoint(1, 0x000C);
  model.ClearBreakpoint(0);
  model.ClearBreakpoint(2);
  model.ClearBreakpoint(3);
  EXPECT_EQ(model.Run(), StopReason::Breakpoint);
  EXPECT_EQ(model.Pc(), 0x000C) << "0x0008 was cleared in every slot that held it";
  model.ClearBreakpoints();
  // With every slot cleared, only the 100-instruction budget can end the run, because the program
  // then loops at 0x0020.
  EXPECT_EQ(model.Run({100}), StopReason::InstructionLimit);
  for (std::size_t slot = 0; slot < TargetModel::kBreakpointSlots; ++slot)
    EXPECT_FALSE(model.Breakpoint(slot));
}

TEST_F(RunControlTest, SlotNumbersBeyondFourAreRefused) {
  // kBreakpointSlots is one past the last valid index, so both calls fail. Slot 3 is the last
  // usable slot and takes any 16-bit address.
  EXPECT_FALSE(model.SetBreakpoint(TargetModel::kBreakpointSlots, 0x0000));
  EXPECT_FALSE(model.ClearBreakpoint(TargetModel::kBreakpointSlots));
  EXPECT_TRUE(model.SetBreakpoint(3, 0x1234));
  EXPECT_EQ(model.Breakpoint(3), 0x1234);
}

TEST_F(RunControlTest, RunResumedOnABreakpointExecutesItsFirstInstruction) {
  LoadStraightLineThenLoop();
  model.SetBreakpoint(0, 0x0004);
  model.SetBreakpoint(1, 0x0020);
  ASSERT_EQ(model.Run(), StopReason::Breakpoint);
  ASSERT_EQ(model.Pc(), 0x0004);
  // Resuming from a breakpoint first executes the instruction under it instead of stopping again
  // at once.
  EXPECT_EQ(model.Run(), StopReason::Breakpoint);
  EXPECT_EQ(model.Pc(), 0x0020);
  // The loop jumps to itself: resuming runs the jump once and stops on it again.
  const std::uint64_t before = model.InstructionsExecuted();
  EXPECT_EQ(model.Run(), StopReason::Breakpoint);
  EXPECT_EQ(model.Pc(), 0x0020);
  EXPECT_EQ(model.InstructionsExecuted(), before + 1);
}

TEST_F(RunControlTest, InstructionBudgetEndsTheRun) {
  LoadStraightLineThenLoop();
  // A budget of 5 runs the NOPs at 0x0000..0x0004 and leaves PC at 0x0005. A budget of 0 returns
  // InstructionLimit at once without moving PC.
  EXPECT_EQ(model.Run({5}), StopReason::InstructionLimit);
  EXPECT_EQ(model.Pc(), 0x0005);
  EXPECT_FALSE(model.StoppedOnBreakpoint());
  EXPECT_EQ(model.Run({0}), StopReason::InstructionLimit);
  EXPECT_EQ(model.Pc(), 0x0005);
}

TEST_F(RunControlTest, StepRunsOneInstructionAndIgnoresBreakpoints) {
  LoadStraightLineThenLoop();
  // Step neither stops before the address in slot 0 nor refuses to run it.
  model.SetBreakpoint(0, 0x0001);
  EXPECT_EQ(model.Step(), StopReason::Step);
  EXPECT_EQ(model.Pc(), 0x0001);
  EXPECT_EQ(model.Step(), StopReason::Step);
  EXPECT_EQ(model.Pc(), 0x0002);
  EXPECT_EQ(model.LastStopReason(), StopReason::Step);
}

TEST_F(RunControlTest, HaltFromAnotherThreadStopsARunOnTheCallersThread) {
  LoadCode(0x0000, {op::kSjmp, op::kToSelf});
  // Written on the runner thread and read here after the join.
  std::atomic<StopReason> reason{StopReason::None};
  // Run blocks the runner thread until it is halted. kHaltExpected ends it if the halt never
  // comes.
  std::jthread runner([&] { reason = model.Run(kHaltExpected); });
  WaitUntilRunning(model);
  EXPECT_FALSE(model.StoppedOnBreakpoint());
  model.RequestHalt();
  runner.join();
  EXPECT_EQ(reason.load(), StopReason::HaltRequest);
  EXPECT_FALSE(model.IsRunning());
  EXPECT_EQ(model.LastStopReason(), StopReason::HaltRequest);
  // The halt leaves PC on the self-jump at 0x0000.
  EXPECT_EQ(model.Pc(), 0x0000);
}

TEST_F(RunControlTest, StartRunIsRunningAtOnceAndHaltsOnRequest) {
  LoadCode(0x0000, {op::kSjmp, op::kToSelf});
  // StartRun returns at once while the run goes on in the background. A second StartRun is refused
  // while it lasts, and the stop reason stays None until it ends.
  ASSERT_TRUE(model.StartRun(kHaltExpected));
  EXPECT_TRUE(model.IsRunning());
  EXPECT_FALSE(model.StartRun()) << "one run at a time";
  EXPECT_EQ(model.LastStopReason(), StopReason::None);
  std::jthread halter([&] { model.RequestHalt(); });
  // WaitUntilStopped blocks until the run ends and returns its stop reason.
  EXPECT_EQ(model.WaitUntilStopped(), StopReason::HaltRequest);
  EXPECT_FALSE(model.IsRunning());
}

TEST_F(RunControlTest, StartRunReportsABreakpointStopToOtherThreads) {
  LoadStraightLineThenLoop();
  model.SetBreakpoint(2, 0x0020);
  ASSERT_TRUE(model.StartRun());
  std::jthread observer([&] {
    while (model.IsRunning()) std::this_thread::yield();
    EXPECT_TRUE(model.StoppedOnBreakpoint());
    EXPECT_EQ(model.LastStopReason(), StopReason::Breakpoint);
  });
  observer.join();
  EXPECT_EQ(model.WaitUntilStopped(), StopReason::Breakpoint);
  EXPECT_EQ(model.Pc(), 0x0020);
}

// The time of a stop is taken before anyone can see the target stopped, so that a debugger's
// latency measured from it is never too short.
TEST_F(RunControlTest, TheEndOfARunIsTimedBeforeOtherThreadsSeeItStopped) {
  // Before any run, LastRunEnd is the default-constructed time point.
  EXPECT_EQ(model.LastRunEnd(), std::chrono::steady_clock::time_point{});
  LoadStraightLineThenLoop();
  model.SetBreakpoint(0, 0x0020);
  for (int run = 0; run < 20; ++run) {
    // Each round restarts at 0x0000 so the run hits the breakpoint at 0x0020 again. Twenty rounds
    // give the race between the run's end and the observer many chances to show.
    model.SetPc(0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(model.StartRun());
    std::chrono::steady_clock::time_point seen{};
    std::jthread observer([&] {
      while (model.IsRunning()) std::this_thread::yield();
      seen = std::chrono::steady_clock::now();
    });
    observer.join();
    EXPECT_EQ(model.WaitUntilStopped(), StopReason::Breakpoint);
    EXPECT_GE(model.LastRunEnd(), started);
    // The recorded end must lie between the start of the run and the moment the observer first saw
    // the target stopped.
    EXPECT_LE(model.LastRunEnd(), seen) << "run " << run;
  }
}

TEST_F(RunControlTest, HaltRequestedWhileStoppedDoesNotStopTheNextRun) {
  LoadCode(0x0000, {op::kNop, op::kNop, op::kBpt});
  // This halt comes while nothing runs and is dropped, so the next run still reaches BPT at
  // 0x0002.
  model.RequestHalt();
  EXPECT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Pc(), 0x0003);
}

TEST_F(RunControlTest, ResetRestoresRegistersAndKeepsMemory) {
  // The program changes SP and internal data byte 0x30 before BPT. Reset can then be seen to
  // restore the register and keep the memory.
  LoadCode(0x0000,
           {op::kMovDirectImmediate, 0x81, 0x40, op::kMovDirectImmediate, 0x30, 0x77, op::kBpt});
  model.Write(MemorySpace::Xdata, 0x1234, std::uint8_t{0x99});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  ASSERT_EQ(model.ReadSfr(0x81), 0x40);
  model.Reset();
  EXPECT_EQ(model.Pc(), 0x0000);
  // These are the 8051 reset values: SP 0x07 and P0 0xFF.
  EXPECT_EQ(model.ReadSfr(0x81), 0x07) << "SP";
  EXPECT_EQ(model.ReadSfr(0x80), 0xFF) << "P0";
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x30), 0x77);
  EXPECT_EQ(model.Read(MemorySpace::Xdata, 0x1234), 0x99);
  EXPECT_EQ(model.LastStopReason(), StopReason::None);
  EXPECT_EQ(model.InstructionsExecuted(), 0u);
}

// The serial port's relay puts a run's output on the line before anyone can see the stop.
TEST_F(RunControlTest, TheStopListenerHearsEveryStopBeforeItShows) {
  std::atomic<int> stops{0};
  std::atomic<int> stillRunning{0};
  // Counts every stop, and separately the stops during which the model still reported running.
  model.SetStopListener([&] {
    ++stops;
    if (model.IsRunning()) ++stillRunning;
  });
  LoadStraightLineThenLoop();
  // A single step counts as a stop too.
  model.Step();
  EXPECT_EQ(stops, 1);
  ASSERT_TRUE(model.StartRun(kHaltExpected));
  WaitUntilRunning(model);
  model.RequestHalt();
  EXPECT_EQ(model.WaitUntilStopped(), StopReason::HaltRequest);
  EXPECT_EQ(stops, 2);
  // The step's stop does not show the model running during the callback. Only the run's stop does,
  // which is why the count is 1.
  EXPECT_EQ(stillRunning, 1) << "the run must still show as running while the listener works";
  // An empty function removes the listener, so the next step goes unheard.
  model.SetStopListener({});
  model.Step();
  EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace vardek::sim
