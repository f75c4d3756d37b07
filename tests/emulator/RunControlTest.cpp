// Stepping, running, stopping and the four hardware breakpoints of the emulator link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "EmulatorFixture.h"
#include "host/LinkHandling.h"
#include "platform/TextFile.h"

namespace vardek {
namespace {

using test::Bytes;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

constexpr std::uint8_t kNop = 0x00;
constexpr std::uint8_t kBpt = 0xA5;
const Bytes kLoopForever = {0x80, 0xFE};  // SJMP $

class RunControlTest : public test::EmulatorFixture {
 protected:
  // Five NOPs, then a loop that never ends.
  void LoadNopsThenLoop() {
    LoadCode(0, {kNop, kNop, kNop, kNop, kNop, 0x80, 0xFE});
    WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  }
  std::vector<std::uint32_t> SlotsSet() {
    std::vector<std::uint32_t> slots;
    for (const auto& r : emu().Requests()) {
      if (r.command == CMD_SET_BREAK) slots.push_back(r.address);
    }
    return slots;
  }
  bool ModelRunning() {
    return WithModel([](sim::TargetModel& m) { return m.IsRunning(); });
  }
};

TEST_F(RunControlTest, StepExecutesOneInstruction) {
  Connected();
  LoadNopsThenLoop();
  ASSERT_EQ(link.StepTarget(), 1);
  EXPECT_EQ(WithModel([](sim::TargetModel& m) { return m.Pc(); }), 1);
  EXPECT_EQ(Commands().front(), CMD_STEP);
  EXPECT_EQ(Commands().back(), CMD_BREAK_STATUS);
  EXPECT_EQ(link.bpStopped, 0);
}

TEST_F(RunControlTest, GoStopsAtAHardwareBreakpoint) {
  Connected();
  LoadNopsThenLoop();
  int unused = 0;
  ASSERT_EQ(link.SetBreakpoint(0x0003, unused), 1);
  ASSERT_EQ(link.GoTarget(), 1);
  EXPECT_EQ(link.bpStopped, 1);
  ASSERT_EQ(link.GetStopAddress(), 1);
  EXPECT_EQ(link.stopAddress, 3);
  EXPECT_EQ(link.pendingPC, 3);
  EXPECT_EQ(link.pendingCode, kNop);
  EXPECT_EQ(LinkEnvironment().stoppedAtBreakpoint, 1);
}

TEST_F(RunControlTest, GoStopsAfterABreakInstruction) {
  Connected();
  LoadCode(0, {kNop, kBpt, kNop, 0x80, 0xFE});
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  ASSERT_EQ(link.GoTarget(), 1);
  ASSERT_EQ(link.GetStopAddress(), 1);
  EXPECT_EQ(link.stopAddress, 2);  // the emulator link leaves the PC as the emulator reports it
  EXPECT_EQ(link.pendingCode, kNop);
}

TEST_F(RunControlTest, StopFromASecondThreadEndsTheWait) {
  sim::EmulatorStandIn& emulator = Connected();
  LoadCode(0, kLoopForever);
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  auto going = std::async(std::launch::async, [this] { return link.GoTarget(); });
  // Wait until the waiting thread polls the break status.
  ASSERT_TRUE(emulator.WaitForRequests(6, 2000ms));
  ASSERT_EQ(going.wait_for(0ms), std::future_status::timeout);
  EXPECT_EQ(link.StopTarget(), 1);
  ASSERT_EQ(going.wait_for(2000ms), std::future_status::ready);
  EXPECT_EQ(going.get(), 1);
  EXPECT_THAT(Commands(), Contains(CMD_HALT));
  EXPECT_EQ(Commands().back(), CMD_BREAK_STATUS);  // the halt's status read
  EXPECT_FALSE(ModelRunning());
  EXPECT_EQ(link.stopRequest.load(), 0);
  ASSERT_EQ(link.GetStopAddress(), 1);
  EXPECT_EQ(link.pendingPC, -1);
}

// The user pressed stop once, just after the go: that must stop the target. The stop is
// sent as soon as the run command reaches the emulator, before the wait loop has begun.
TEST_F(RunControlTest, AStopRightAfterTheRunCommandStopsTheTarget) {
  sim::EmulatorStandIn& emulator = Connected();
  LoadCode(0, kLoopForever);
  for (int round = 0; round < 40; ++round) {
    WithModel([](sim::TargetModel& m) { m.SetPc(0); });
    emulator.ClearRequests();
    auto going = std::async(std::launch::async, [this] { return link.GoTarget(); });
    ASSERT_TRUE(emulator.WaitForRequests(1, 2000ms));  // the run command
    EXPECT_EQ(link.StopTarget(), 1);
    const bool stopped = going.wait_for(2000ms) == std::future_status::ready;
    if (!stopped) link.StopTarget();  // the second press the user should not need
    ASSERT_TRUE(stopped) << "round " << round << ": the stop was lost";
    EXPECT_EQ(going.get(), 1);
    EXPECT_EQ(emulator.Requests().front().command, CMD_RUN);
    EXPECT_THAT(Commands(), Contains(CMD_HALT));
    EXPECT_FALSE(ModelRunning());
  }
}

// A stop made before a go began belongs to no go: the next go runs until it is stopped.
TEST_F(RunControlTest, AnOldStopRequestDoesNotEndTheNextGo) {
  sim::EmulatorStandIn& emulator = Connected();
  LoadCode(0, kLoopForever);
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  link.stopRequest = 1;  // left over from before
  auto going = std::async(std::launch::async, [this] { return link.GoTarget(); });
  ASSERT_TRUE(emulator.WaitForRequests(8, 2000ms));  // well into the wait loop
  EXPECT_EQ(going.wait_for(0ms), std::future_status::timeout);
  EXPECT_THAT(Commands(), ::testing::Not(Contains(CMD_HALT)));
  EXPECT_EQ(link.StopTarget(), 1);
  ASSERT_EQ(going.wait_for(2000ms), std::future_status::ready);
  EXPECT_EQ(going.get(), 1);
}

// The stop thread's target-lost tail drops the link while the go thread waits in it: the go
// ends with a failure on a link that still exists, and nothing of it reaches a file that
// takes the closed port's descriptor.
TEST_F(RunControlTest, DroppingTheLinkDuringAGoEndsTheGoOnItsClosedPort) {
  sim::EmulatorStandIn& emulator = StartEmulator();
  DriverSettings().bUseFlash = 0;  // no chip erase after the re-initialisation
  DriverSettings().DebugType = kLinkEmulator;
  DriverSettings().block.SerialPort = kPort;
  DriverSettings().block.BaudRate = kSpeed;
  SetLinksForTests([](int) { return std::make_unique<CHardDebug>(kConnectAddress5V); }, nullptr);
  ASSERT_EQ(ReInitTarget(), 0);
  LoadCode(0, kLoopForever);
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  emulator.ClearRequests();
  auto going = std::async(std::launch::async, [] {
    const LinkUse link = UseCurrentLink();
    return link->GoTarget();
  });
  ASSERT_TRUE(emulator.WaitForRequests(6, 2000ms));
  LinkEnvironment().targetLost = 1;
  HandleTargetLost();
  EXPECT_EQ(CurrentLink(), nullptr);
  const std::filesystem::path other = prefix.root() / "other.txt";
  platform::TextFile reused;
  ASSERT_TRUE(reused.Create(other.string()));
  ASSERT_EQ(going.wait_for(5000ms), std::future_status::ready);
  EXPECT_EQ(going.get(), 0);
  reused.Close();
  EXPECT_EQ(std::filesystem::file_size(other), 0U);
}

TEST_F(RunControlTest, RunControlLeavesItsLogLines) {
  sim::EmulatorStandIn& emulator = Connected();
  DriverSettings().LogCmd = 1;
  LoadCode(0, {kNop, 0x80, 0xFE});
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  ASSERT_EQ(link.StepTarget(), 1);
  auto going = std::async(std::launch::async, [this] { return link.GoTarget(); });
  ASSERT_TRUE(emulator.WaitForRequests(emulator.RequestCount() + 6, 2000ms));
  link.StopTarget();
  ASSERT_EQ(going.get(), 1);
  const std::string log = test::TempPrefix::ReadFile(prefix.project() / "CmdLog_Tavmor Driver.txt");
  std::vector<std::string> order;
  for (const char* line : {"Step Into...", "-- Step OK.", "GoCmd...", "-- Run\t", "-- WaitBp...",
                           "Stop Pressed.", "-- Stop OK!"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
  EXPECT_LT(log.find("Step Into..."), log.find("-- Step OK."));
  EXPECT_LT(log.find("-- Step OK."), log.find("GoCmd..."));
  EXPECT_LT(log.find("GoCmd..."), log.find("-- Run\t"));
  EXPECT_LT(log.find("-- Run\t"), log.find("-- WaitBp..."));
  EXPECT_LT(log.find("-- WaitBp..."), log.find("-- Stop OK!"));
  EXPECT_NE(log.find("WriteBlock...\t("), std::string::npos);
}

TEST_F(RunControlTest, StopWithoutARunReturnsAtOnce) {
  Connected();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.StopTarget(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_THAT(Commands(), IsEmpty());
  EXPECT_EQ(link.stopRequest.load(), 0);
}

TEST_F(RunControlTest, FourSlotsAndAFifthIsRefused) {
  Connected();
  int unused = 0;
  for (int address : {0x10, 0x20, 0x30, 0x40}) EXPECT_EQ(link.SetBreakpoint(address, unused), 1);
  EXPECT_EQ(link.SetBreakpoint(0x50, unused), 0);
  EXPECT_THAT(BoxTexts(), ElementsAre("warring! SetBp too much number !"));
  EXPECT_THAT(SlotsSet(), ElementsAre(0U, 1U, 2U, 3U));
  EXPECT_EQ(link.bpMask, 0x0F);
  // A deleted breakpoint frees its slot for the next one.
  EXPECT_EQ(link.DeleteBreakpoint(0x20), 1);
  emu().ClearRequests();
  EXPECT_EQ(link.SetBreakpoint(0x50, unused), 1);
  EXPECT_THAT(SlotsSet(), ElementsAre(1U));
  EXPECT_EQ(emu().Requests().at(0).data, (Bytes{0x00, 0x50}));
}

TEST_F(RunControlTest, OpeningTheLinkAgainStartsFromFreeSlots) {
  Connected();
  int unused = 0;
  for (int address : {0x10, 0x20, 0x30, 0x40}) ASSERT_EQ(link.SetBreakpoint(address, unused), 1);
  // The session ends with its breakpoints still set, as when the target was lost in a go.
  link.Close();
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  for (std::size_t slot = 0; slot < sim::TargetModel::kBreakpointSlots; ++slot) {
    EXPECT_FALSE(WithModel([slot](sim::TargetModel& m) { return m.Breakpoint(slot); }))
        << "slot " << slot << " still armed in the emulator";
  }
  host.ClearRecords();
  emu().ClearRequests();
  for (int address : {0x50, 0x60, 0x70, 0x80}) EXPECT_EQ(link.SetBreakpoint(address, unused), 1);
  EXPECT_THAT(BoxTexts(), IsEmpty());
  EXPECT_THAT(SlotsSet(), ElementsAre(0U, 1U, 2U, 3U));
}

TEST_F(RunControlTest, DeletingOneOfTwoTellsTheEmulatorNothing) {
  Connected();
  int unused = 0;
  link.SetBreakpoint(0x10, unused);
  link.SetBreakpoint(0x20, unused);
  emu().ClearRequests();
  EXPECT_EQ(link.DeleteBreakpoint(0x10), 1);
  EXPECT_THAT(Commands(), IsEmpty());
  EXPECT_EQ(link.DeleteBreakpoint(0x20), 1);
  EXPECT_THAT(Commands(), ElementsAre(CMD_CLEAR_BREAKS));
  EXPECT_EQ(link.bpMask, 0);
}

TEST_F(RunControlTest, DeletingAnUnknownAddressClearsTheEmulatorButKeepsTheSlots) {
  Connected();
  int unused = 0;
  link.SetBreakpoint(0x10, unused);
  emu().ClearRequests();
  EXPECT_EQ(link.DeleteBreakpoint(0x99), 1);
  EXPECT_THAT(Commands(), ElementsAre(CMD_CLEAR_BREAKS));
  EXPECT_EQ(link.bpSlots[0], 0x10);
  EXPECT_EQ(link.bpMask, 0);
}

TEST_F(RunControlTest, NoBreakpointsWithoutFlash) {
  Connected();
  DriverSettings().bUseFlash = 0;
  int unused = 0;
  EXPECT_EQ(link.SetBreakpoint(0x10, unused), 0);
  EXPECT_THAT(Commands(), IsEmpty());
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

TEST_F(RunControlTest, ARunCommandWhoseAnswersAreDamagedLeavesTheTargetHalted) {
  sim::EmulatorStandIn& emulator = Connected();
  LoadCode(0, kLoopForever);
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  // The emulator runs the target at each attempt; only its answers are lost.
  emulator.InjectFault(sim::Fault::Of(sim::FaultKind::BadCrc, 3).OnlyFor(CMD_RUN));
  EXPECT_EQ(link.GoTarget(), 0);
  EXPECT_FALSE(ModelRunning());
  EXPECT_EQ(LinkEnvironment().targetLost.load(), 0);
  EXPECT_EQ(link.GetStopAddress(), 1) << "the target answers reads again";
}

TEST_F(RunControlTest, ASlotTheEmulatorRefusesStaysFree) {
  sim::EmulatorStandIn& emulator = Connected();
  emulator.InjectFault(sim::Fault::Of(sim::FaultKind::NotDone, 3).OnlyFor(CMD_SET_BREAK));
  int unused = 0;
  EXPECT_EQ(link.SetBreakpoint(0x10, unused), 0);
  EXPECT_THAT(BoxTexts(), ElementsAre("SetBp error"));
  EXPECT_EQ(link.bpSlots[0], CHardDebug::kFreeSlot);
  EXPECT_EQ(link.bpMask, 0);
}

}  // namespace
}  // namespace vardek
