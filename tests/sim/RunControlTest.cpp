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

class RunControlTest : public ModelTest {
 protected:
  // 0x0000: 32 NOPs, then an endless loop at 0x0020.
  void loadStraightLineThenLoop() {
    for (std::uint16_t address = 0; address < 0x20; ++address) loadCode(address, {op::kNop});
    loadCode(0x0020, {op::kSjmp, op::kToSelf});
  }

  static void waitUntilRunning(const TargetModel& target) {
    while (!target.isRunning()) std::this_thread::yield();
  }
};

TEST_F(RunControlTest, BreakInstructionStopsWithPcOnePastIt) {
  loadCode(0x0000, {op::kNop, op::kIncA, op::kBpt, op::kIncA});
  EXPECT_EQ(model.run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.pc(), 0x0003);
  EXPECT_TRUE(model.stoppedOnBreakpoint());
  EXPECT_EQ(model.readSfr(0xE0), 1) << "the instruction after BPT did not run";
  EXPECT_EQ(model.instructionsExecuted(), 3u);
}

TEST_F(RunControlTest, SteppingOntoBreakInstructionReportsIt) {
  loadCode(0x0000, {op::kNop, op::kBpt});
  EXPECT_EQ(model.step(), StopReason::Step);
  EXPECT_FALSE(model.stoppedOnBreakpoint());
  EXPECT_EQ(model.step(), StopReason::BreakInstruction);
  EXPECT_EQ(model.pc(), 0x0002);
  EXPECT_TRUE(model.stoppedOnBreakpoint());
}

TEST_F(RunControlTest, EachOfTheFourSlotsStopsBeforeItsAddress) {
  loadStraightLineThenLoop();
  const std::array<std::uint16_t, TargetModel::kBreakpointSlots> addresses{0x0011, 0x0005, 0x0018,
                                                                           0x000A};
  for (std::size_t slot = 0; slot < addresses.size(); ++slot)
    ASSERT_TRUE(model.setBreakpoint(slot, addresses[slot]));
  for (const std::uint16_t expected : {0x0005, 0x000A, 0x0011, 0x0018}) {
    EXPECT_EQ(model.run(), StopReason::Breakpoint);
    EXPECT_EQ(model.pc(), expected);
    EXPECT_EQ(model.instructionsExecuted(), expected)
        << "one NOP per address, the one at the breakpoint not yet run";
    EXPECT_TRUE(model.stoppedOnBreakpoint());
  }
}

TEST_F(RunControlTest, ClearedSlotsNoLongerStop) {
  loadStraightLineThenLoop();
  for (std::size_t slot = 0; slot < TargetModel::kBreakpointSlots; ++slot)
    model.setBreakpoint(slot, 0x0008);
  model.setBreakpoint(1, 0x000C);
  model.clearBreakpoint(0);
  model.clearBreakpoint(2);
  model.clearBreakpoint(3);
  EXPECT_EQ(model.run(), StopReason::Breakpoint);
  EXPECT_EQ(model.pc(), 0x000C) << "0x0008 was cleared in every slot that held it";
  model.clearBreakpoints();
  EXPECT_EQ(model.run({100}), StopReason::InstructionLimit);
  for (std::size_t slot = 0; slot < TargetModel::kBreakpointSlots; ++slot)
    EXPECT_FALSE(model.breakpoint(slot));
}

TEST_F(RunControlTest, SlotNumbersBeyondFourAreRefused) {
  EXPECT_FALSE(model.setBreakpoint(TargetModel::kBreakpointSlots, 0x0000));
  EXPECT_FALSE(model.clearBreakpoint(TargetModel::kBreakpointSlots));
  EXPECT_TRUE(model.setBreakpoint(3, 0x1234));
  EXPECT_EQ(model.breakpoint(3), 0x1234);
}

TEST_F(RunControlTest, RunResumedOnABreakpointExecutesItsFirstInstruction) {
  loadStraightLineThenLoop();
  model.setBreakpoint(0, 0x0004);
  model.setBreakpoint(1, 0x0020);
  ASSERT_EQ(model.run(), StopReason::Breakpoint);
  ASSERT_EQ(model.pc(), 0x0004);
  EXPECT_EQ(model.run(), StopReason::Breakpoint);
  EXPECT_EQ(model.pc(), 0x0020);
  // The loop jumps to itself: resuming runs the jump once and stops on it again.
  const std::uint64_t before = model.instructionsExecuted();
  EXPECT_EQ(model.run(), StopReason::Breakpoint);
  EXPECT_EQ(model.pc(), 0x0020);
  EXPECT_EQ(model.instructionsExecuted(), before + 1);
}

TEST_F(RunControlTest, InstructionBudgetEndsTheRun) {
  loadStraightLineThenLoop();
  EXPECT_EQ(model.run({5}), StopReason::InstructionLimit);
  EXPECT_EQ(model.pc(), 0x0005);
  EXPECT_FALSE(model.stoppedOnBreakpoint());
  EXPECT_EQ(model.run({0}), StopReason::InstructionLimit);
  EXPECT_EQ(model.pc(), 0x0005);
}

TEST_F(RunControlTest, StepRunsOneInstructionAndIgnoresBreakpoints) {
  loadStraightLineThenLoop();
  model.setBreakpoint(0, 0x0001);
  EXPECT_EQ(model.step(), StopReason::Step);
  EXPECT_EQ(model.pc(), 0x0001);
  EXPECT_EQ(model.step(), StopReason::Step);
  EXPECT_EQ(model.pc(), 0x0002);
  EXPECT_EQ(model.lastStopReason(), StopReason::Step);
}

TEST_F(RunControlTest, HaltFromAnotherThreadStopsARunOnTheCallersThread) {
  loadCode(0x0000, {op::kSjmp, op::kToSelf});
  std::atomic<StopReason> reason{StopReason::None};
  std::jthread runner([&] { reason = model.run(kHaltExpected); });
  waitUntilRunning(model);
  EXPECT_FALSE(model.stoppedOnBreakpoint());
  model.requestHalt();
  runner.join();
  EXPECT_EQ(reason.load(), StopReason::HaltRequest);
  EXPECT_FALSE(model.isRunning());
  EXPECT_EQ(model.lastStopReason(), StopReason::HaltRequest);
  EXPECT_EQ(model.pc(), 0x0000);
}

TEST_F(RunControlTest, StartRunIsRunningAtOnceAndHaltsOnRequest) {
  loadCode(0x0000, {op::kSjmp, op::kToSelf});
  ASSERT_TRUE(model.startRun(kHaltExpected));
  EXPECT_TRUE(model.isRunning());
  EXPECT_FALSE(model.startRun()) << "one run at a time";
  EXPECT_EQ(model.lastStopReason(), StopReason::None);
  std::jthread halter([&] { model.requestHalt(); });
  EXPECT_EQ(model.waitUntilStopped(), StopReason::HaltRequest);
  EXPECT_FALSE(model.isRunning());
}

TEST_F(RunControlTest, StartRunReportsABreakpointStopToOtherThreads) {
  loadStraightLineThenLoop();
  model.setBreakpoint(2, 0x0020);
  ASSERT_TRUE(model.startRun());
  std::jthread observer([&] {
    while (model.isRunning()) std::this_thread::yield();
    EXPECT_TRUE(model.stoppedOnBreakpoint());
    EXPECT_EQ(model.lastStopReason(), StopReason::Breakpoint);
  });
  observer.join();
  EXPECT_EQ(model.waitUntilStopped(), StopReason::Breakpoint);
  EXPECT_EQ(model.pc(), 0x0020);
}

// The time of a stop is taken before anyone can see the target stopped, so that a debugger's
// latency measured from it is never too short.
TEST_F(RunControlTest, TheEndOfARunIsTimedBeforeOtherThreadsSeeItStopped) {
  EXPECT_EQ(model.lastRunEnd(), std::chrono::steady_clock::time_point{});
  loadStraightLineThenLoop();
  model.setBreakpoint(0, 0x0020);
  for (int run = 0; run < 20; ++run) {
    model.setPc(0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(model.startRun());
    std::chrono::steady_clock::time_point seen{};
    std::jthread observer([&] {
      while (model.isRunning()) std::this_thread::yield();
      seen = std::chrono::steady_clock::now();
    });
    observer.join();
    EXPECT_EQ(model.waitUntilStopped(), StopReason::Breakpoint);
    EXPECT_GE(model.lastRunEnd(), started);
    EXPECT_LE(model.lastRunEnd(), seen) << "run " << run;
  }
}

TEST_F(RunControlTest, HaltRequestedWhileStoppedDoesNotStopTheNextRun) {
  loadCode(0x0000, {op::kNop, op::kNop, op::kBpt});
  model.requestHalt();
  EXPECT_EQ(model.run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.pc(), 0x0003);
}

TEST_F(RunControlTest, ResetRestoresRegistersAndKeepsMemory) {
  loadCode(0x0000,
           {op::kMovDirectImmediate, 0x81, 0x40, op::kMovDirectImmediate, 0x30, 0x77, op::kBpt});
  model.write(MemorySpace::Xdata, 0x1234, std::uint8_t{0x99});
  ASSERT_EQ(model.run(), StopReason::BreakInstruction);
  ASSERT_EQ(model.readSfr(0x81), 0x40);
  model.reset();
  EXPECT_EQ(model.pc(), 0x0000);
  EXPECT_EQ(model.readSfr(0x81), 0x07) << "SP";
  EXPECT_EQ(model.readSfr(0x80), 0xFF) << "P0";
  EXPECT_EQ(model.read(MemorySpace::Data, 0x30), 0x77);
  EXPECT_EQ(model.read(MemorySpace::Xdata, 0x1234), 0x99);
  EXPECT_EQ(model.lastStopReason(), StopReason::None);
  EXPECT_EQ(model.instructionsExecuted(), 0u);
}

// The serial port's relay puts a run's output on the line before anyone can see the stop.
TEST_F(RunControlTest, TheStopListenerHearsEveryStopBeforeItShows) {
  std::atomic<int> stops{0};
  std::atomic<int> stillRunning{0};
  model.setStopListener([&] {
    ++stops;
    if (model.isRunning()) ++stillRunning;
  });
  loadStraightLineThenLoop();
  model.step();
  EXPECT_EQ(stops, 1);
  ASSERT_TRUE(model.startRun(kHaltExpected));
  waitUntilRunning(model);
  model.requestHalt();
  EXPECT_EQ(model.waitUntilStopped(), StopReason::HaltRequest);
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(stillRunning, 1) << "the run must still show as running while the listener works";
  model.setStopListener({});
  model.step();
  EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace vardek::sim
