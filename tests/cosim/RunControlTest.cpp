// Reset, step, go, stop, the stop address and software breakpoints of the co-simulation link().
#include <future>

#include "CoverDebugFixture.h"

namespace vardek::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The byte SetBreakpoint writes into code memory; GetStopAddress reports it as pendingCode when a
// program holds it itself.
constexpr std::uint8_t kBpt = 0xA5;
// 0000: NOP, NOP, NOP; 0003: INC A; 0004: SJMP 0004
const Bytes kProgram{0x00, 0x00, 0x00, 0x04, 0x80, 0xFE};

class RunControlTest : public CoverDebugFixture {
 protected:
  // The flag the link sets when a go ends at a breakpoint instruction and clears after a step with
  // code.
  int StoppedAtBreakpoint() const { return LinkEnvironment().stoppedAtBreakpoint.load(); }
  // Runs GoTarget on a second thread, as the host's run thread does.
  std::future<int> GoInBackground() {
    return std::async(std::launch::async, [this] { return link().GoTarget(); });
  }
  // Waits up to 10 s. On false the caller stops the target first, because the future's destructor
  // would otherwise block on the running go.
  static bool Ends(std::future<int>& go) {
    return go.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
};

TEST_F(RunControlTest, ResetSendsThreeCommandsAndTheNextStepIsPlain) {
  Connected();
  // Pending values set by hand must be cleared by the reset, so the next step is a plain STEP
  // shown as "Step".
  link().pendingPC = 5;
  link().pendingCode = 1;
  ASSERT_EQ(link().ResetTarget(0), 1);
  EXPECT_EQ(link().pendingPC, -1);
  ASSERT_EQ(link().StepTarget(), 1);
  EXPECT_THAT(CommandNames(), ElementsAre("RESET", "RESET", "STOP", "STEP"));
  EXPECT_THAT(Shown(), ElementsAre("Step"));
}

TEST_F(RunControlTest, GetStopAddressReadsTheLowHalfFourTimesAndTheHighHalfOnce) {
  Connected();
  WithModel([](sim::TargetModel& m) { m.SetPc(0x0101); });
  // With the breakpoint flag cleared no code byte is read. The low half of the PC is read four
  // times and the high half once, giving 0x0101 and both pending values -1.
  LinkEnvironment().stoppedAtBreakpoint = 0;
  ASSERT_EQ(link().GetStopAddress(), 1);
  EXPECT_THAT(CommandNames(),
              ElementsAre("READ_PCL", "READ_PCL", "READ_PCL", "READ_PCL", "READ_PCH"));
  EXPECT_EQ(link().stopAddress, 0x0101);
  EXPECT_EQ(link().pendingPC, -1);
  EXPECT_EQ(link().pendingCode, -1);
}

TEST_F(RunControlTest, AStopAtAPlantedBreakpointResumesWithTheReplacedByte) {
  // With flash off, the breakpoint is planted in code memory. The original INC A byte 0x04 is
  // saved and kBpt is written at 3.
  DriverSettings().bUseFlash = 0;
  Connected();
  LoadCode(0, kProgram);
  int saved = 0;
  ASSERT_EQ(link().SetBreakpoint(3, saved), 1);
  EXPECT_EQ(saved, 0x04);
  EXPECT_EQ(CodeAt(3), kBpt);
  ASSERT_EQ(link().ResetTarget(0), 1);
  // From reset the target runs the three NOPs and stops at the planted byte at 3.
  ASSERT_EQ(link().GoTarget(), 1);
  EXPECT_EQ(StoppedAtBreakpoint(), 1);
  peer->ClearRecords();
  ASSERT_EQ(link().GetStopAddress(), 1);
  EXPECT_EQ(link().stopAddress, 3);
  EXPECT_EQ(link().pendingPC, 3);
  EXPECT_EQ(link().pendingCode, 0x04);  // not the breakpoint instruction that memory holds now
  host.ClearRecords();
  ASSERT_EQ(link().StepTarget(), 1);
  // The step executes the saved byte in place of the breakpoint: INC A runs, A becomes 1 and the
  // PC 4, while kBpt stays in memory.
  EXPECT_THAT(Shown(), ElementsAre("Step with code: PC=3H,Code=4H"));
  EXPECT_THAT(Commands(), Contains(Seen{"STEP_WITH_CODE", 3, 4}));
  EXPECT_EQ(StoppedAtBreakpoint(), 0);
  EXPECT_EQ(link().pendingPC, -1);
  WithModel([](sim::TargetModel& m) {
    EXPECT_EQ(m.ReadSfr(0xE0), 1);  // INC A ran
    EXPECT_EQ(m.Pc(), 4);
    EXPECT_EQ(m.Read(sim::MemorySpace::Code, 3), kBpt);  // the breakpoint stays planted
  });
  ASSERT_EQ(link().DeleteBreakpoint(3), 1);
  EXPECT_EQ(CodeAt(3), 0x04);
  // The first delete restores 0x04. A second delete finds no breakpoint at 3 and returns 0.
  EXPECT_EQ(link().DeleteBreakpoint(3), 0);
}

TEST_F(RunControlTest, ABreakpointSetAtTheHostsCodeAddressResumesWithTheReplacedByte) {
  DriverSettings().bUseFlash = 0;
  Connected();
  LoadCode(0, kProgram);
  int saved = 0;
  // The host's encoded code address leads to the same address 3. Deleting with the same encoding
  // restores the byte.
  ASSERT_EQ(link().SetBreakpoint(0xFF000003, saved), 1);  // as the host encodes code address 3
  ASSERT_EQ(link().ResetTarget(0), 1);
  ASSERT_EQ(link().GoTarget(), 1);
  ASSERT_EQ(link().GetStopAddress(), 1);
  EXPECT_EQ(link().stopAddress, 3);
  EXPECT_EQ(link().pendingCode, 0x04);
  ASSERT_EQ(link().StepTarget(), 1);
  WithModel([](sim::TargetModel& m) {
    EXPECT_EQ(m.ReadSfr(0xE0), 1);  // INC A ran, not the breakpoint instruction
    EXPECT_EQ(m.Pc(), 4);
  });
  ASSERT_EQ(link().DeleteBreakpoint(0xFF000003), 1);
  EXPECT_EQ(CodeAt(3), 0x04);
}

TEST_F(RunControlTest, ABreakpointInstructionOfTheProgramIsReadBackAsThePendingCode) {
  Connected();
  // No breakpoint is set: the program itself holds kBpt at 0x100. GetStopAddress reads the byte
  // there with READ_PM 256 as its last command, and pendingCode gets kBpt.
  LoadCode(0, {0x02, 0x01, 0x00});  // LJMP 0100
  LoadCode(0x100, {kBpt});
  ASSERT_EQ(link().GoTarget(), 1);
  peer->ClearRecords();
  ASSERT_EQ(link().GetStopAddress(), 1);
  EXPECT_EQ(link().stopAddress, 0x100);
  EXPECT_EQ(link().pendingPC, 0x100);
  EXPECT_EQ(link().pendingCode, kBpt);
  EXPECT_THAT(Commands().back(), (Seen{"READ_PM", 256, 0}));
}

TEST_F(RunControlTest, ASecondBreakpointAtTheSameAddressKeepsTheFirstSavedByte) {
  DriverSettings().bUseFlash = 0;
  Connected();
  LoadCode(0, kProgram);
  int saved = 0;
  ASSERT_EQ(link().SetBreakpoint(3, saved), 1);
  // The second set must not save the kBpt it would now find at 3. saved stays 0x04 and deletion
  // restores the original byte.
  ASSERT_EQ(link().SetBreakpoint(3, saved), 1);
  EXPECT_EQ(saved, 0x04);
  ASSERT_EQ(link().DeleteBreakpoint(3), 1);
  EXPECT_EQ(CodeAt(3), 0x04);
}

TEST_F(RunControlTest, WithFlashSettingABreakpointTouchesNoCode) {
  // With flash left on, breakpoints exchange nothing with the peer and leave saved as it was.
  Connected();
  int saved = 7;
  EXPECT_EQ(link().SetBreakpoint(3, saved), 1);
  EXPECT_EQ(link().DeleteBreakpoint(3), 1);
  EXPECT_EQ(saved, 7);
  EXPECT_TRUE(peer->Exchanges().empty());
}

// 0000: INC A; 0001: NOP; 0002: SJMP 0000
const Bytes kLoop{0x04, 0x00, 0x80, 0xFC};

TEST_F(RunControlTest, WithFlashAGoStopsAtEachHitOfABreakpoint) {
  Connected();
  LoadCode(0, kLoop);
  int saved = 0;
  // Breakpoint on the NOP at 1 in flash. Each go steps the target until the PC reaches 1, so A
  // counts the hits 1, 2, 3. pendingPC stays -1 because no byte was replaced.
  ASSERT_EQ(link().SetBreakpoint(0xFF000001, saved), 1);
  ASSERT_EQ(link().ResetTarget(0), 1);
  for (int hit = 1; hit <= 3; ++hit) {
    std::future<int> go = GoInBackground();
    if (!Ends(go)) {
      link().StopTarget();
      FAIL() << "the go did not stop at the breakpoint";
    }
    ASSERT_EQ(go.get(), 1);
    ASSERT_EQ(link().GetStopAddress(), 1);
    EXPECT_EQ(link().stopAddress, 1);
    EXPECT_EQ(link().pendingPC, -1);
    WithModel([hit](sim::TargetModel& m) { EXPECT_EQ(m.ReadSfr(0xE0), hit); });
  }
  EXPECT_EQ(CodeAt(1), 0x00) << "no breakpoint instruction in flash";
  EXPECT_THAT(Shown(), Contains("Breakpoints in flash: the target is stepped to them, not run in "
                                "real time."));
  // With the only breakpoint deleted, a go is a real run: RUN then WAITBP until stopped.
  ASSERT_EQ(link().DeleteBreakpoint(0xFF000001), 1);
  EXPECT_EQ(link().DeleteBreakpoint(0xFF000001), 0);
  peer->ClearRecords();
  std::future<int> go = GoInBackground();
  ASSERT_TRUE(peer->WaitForCommands(2, std::chrono::seconds(5)));
  EXPECT_EQ(link().StopTarget(), 1);
  ASSERT_TRUE(Ends(go));
  EXPECT_THAT(CommandNames(), ElementsAre("RUN", "WAITBP", "STOP")) << "no breakpoint: a run";
}

TEST_F(RunControlTest, WithFlashASteppedGoEndsAtAStopOrAtTheProgramsOwnBreakpoint) {
  Connected();
  LoadCode(0, {0x80, 0xFE});  // SJMP $: never reaches the breakpoint
  int saved = 0;
  // 0x200 is never reached, so the go keeps stepping: 20 commands prove it. StopTarget ends it
  // with 1.
  ASSERT_EQ(link().SetBreakpoint(0x0200, saved), 1);
  std::future<int> go = GoInBackground();
  EXPECT_TRUE(peer->WaitForCommands(20, std::chrono::seconds(5))) << "a go steps to it";
  EXPECT_EQ(link().StopTarget(), 1);
  ASSERT_TRUE(Ends(go));
  EXPECT_EQ(go.get(), 1);

  // This time the program holds kBpt at 1, so stepping ends there with the breakpoint flag set and
  // pendingCode kBpt.
  LoadCode(0, {0x00, kBpt, 0x00});
  WithModel([](sim::TargetModel& m) { m.SetPc(0); });
  go = GoInBackground();
  if (!Ends(go)) {
    link().StopTarget();
    FAIL() << "the breakpoint instruction did not end the go";
  }
  EXPECT_EQ(go.get(), 1);
  EXPECT_EQ(StoppedAtBreakpoint(), 1);
  ASSERT_EQ(link().GetStopAddress(), 1);
  EXPECT_EQ(link().stopAddress, 1);
  EXPECT_EQ(link().pendingCode, kBpt);
}

TEST_F(RunControlTest, AStopDuringTheWaitSendsStopRightAfterTheLastWaitLine) {
  Connected();
  LoadCode(0, {0x80, 0xFE});  // SJMP $
  std::future<int> go = GoInBackground();
  ASSERT_TRUE(peer->WaitForCommands(2, std::chrono::seconds(5)));  // RUN, WAITBP
  EXPECT_EQ(link().StopTarget(), 1);
  ASSERT_TRUE(Ends(go));
  EXPECT_EQ(go.get(), 1);
  EXPECT_THAT(CommandNames(), ElementsAre("RUN", "WAITBP", "STOP"));
  const std::vector<std::string> lines = Received();
  // The STOP line (cmd 2) must come directly after the wait line (cmd 49), with no other line
  // between them. Afterwards the model must no longer be running.
  const auto stop = std::find(lines.begin(), lines.end(), " 1 2 0 0 0");
  ASSERT_NE(stop, lines.end());
  ASSERT_NE(stop, lines.begin());
  EXPECT_EQ(*(stop - 1), " 1 49 0 0 0");
  WithModel([](sim::TargetModel& m) { EXPECT_FALSE(m.IsRunning()); });
}

TEST_F(RunControlTest, AStopThatComesDuringTheRunHandshakeIsNotLost) {
  Connected();
  LoadCode(0, {0x80, 0xFE});
  // The run command's handshake now takes a while: the stop arrives in the middle of it.
  peer->InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Slow, 3).Delayed(100));
  const std::uint64_t before = peer->LinesReceived();
  std::future<int> go = GoInBackground();
  for (int i = 0; i < 5000 && peer->LinesReceived() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(peer->Commands().empty());  // the run command is still in its handshake
  // A stop sent during the handshake must not be lost: the go returns 1 after RUN, WAITBP and
  // STOP.
  std::future<int> stop = std::async(std::launch::async, [this] { return link().StopTarget(); });
  ASSERT_TRUE(Ends(go));
  EXPECT_EQ(go.get(), 1);
  EXPECT_EQ(stop.get(), 1);
  EXPECT_THAT(CommandNames(), ElementsAre("RUN", "WAITBP", "STOP"));
}

TEST_F(RunControlTest, AStopIsNotHeldLongerThanTheCommandLimitByAPeerThatNeverStops) {
  Relink({.commandLimitMs = 300});
  Connected();
  LoadCode(0, {0x80, 0xFE});
  std::future<int> go = GoInBackground();
  ASSERT_TRUE(peer->WaitForCommands(2, std::chrono::seconds(5)));  // RUN, WAITBP
  // From now on the peer answers late and carries nothing out, the stop included.
  peer->InjectFault(sim::PeerFault::Of(sim::PeerFaultKind::Slow, 1500).Delayed(20));
  // The stop must return 1 within the command limit even though the peer never carries it out. The
  // go then ends with 0 and the STOP message.
  std::future<int> stop = std::async(std::launch::async, [this] { return link().StopTarget(); });
  ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(stop.get(), 1);
  ASSERT_TRUE(Ends(go));
  EXPECT_EQ(go.get(), 0) << "the stop was not carried out";
  EXPECT_THAT(Shown(), Contains("Command STOP not finished by the peer."));
}

TEST_F(RunControlTest, AStopWithoutAGoReturnsAtOnceAndIsNotCarriedIntoTheNextGo) {
  Connected();
  // A stop with no go running returns 1 at once and is not remembered. The next go runs to the
  // program's kBpt at 1 with only RUN and WAITBP.
  EXPECT_EQ(link().StopTarget(), 1);
  LoadCode(0, {0x00, kBpt});
  ASSERT_EQ(link().GoTarget(), 1);
  EXPECT_THAT(CommandNames(), ElementsAre("RUN", "WAITBP"));
  EXPECT_EQ(StoppedAtBreakpoint(), 1);
}

TEST_F(RunControlTest, AWaitThatLosesThePeerReportsIt) {
  Connected();
  LoadCode(0, {0x80, 0xFE});
  std::future<int> go = GoInBackground();
  ASSERT_TRUE(peer->WaitForCommands(2, std::chrono::seconds(5)));
  // Dropping the peer during the wait makes the go return 0 with "WaitBp  Error!". A later stop
  // returns at once.
  peer->DropConnection();
  ASSERT_TRUE(Ends(go));
  EXPECT_EQ(go.get(), 0);
  EXPECT_THAT(Shown(), Contains("WaitBp  Error!"));
  EXPECT_EQ(link().StopTarget(), 1);  // nothing waits any more: no hang
}

TEST_F(RunControlTest, AGoOnADisconnectedLinkFailsAtOnce) {
  // On a link that never opened, go and reset fail with 0 without waiting.
  EXPECT_EQ(link().GoTarget(), 0);
  EXPECT_EQ(link().ResetTarget(0), 0);
}

}  // namespace
}  // namespace vardek::test
