// AG_GoStep against a recording link: go, go till, step, stop, pass counts, breakpoint
// commands, refused breakpoints and the stop from another host thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "SessionFixture.h"
#include "host/DriverState.h"
#include "link/LinkEnvironment.h"
#include "vardek/host_interface.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint32_t kStop = 1, kStep = 2, kGoTill = 3, kGo = 4;

HostBreakpoint Record(std::uint32_t address, std::uint32_t flags, std::int32_t passCount = 1,
                      const char* command = nullptr) {
  HostBreakpoint record{};
  record.flags = flags;
  record.address = address;
  record.passCount = passCount;
  record.command = command;
  return record;
}

constexpr std::uint32_t kOn = VARDEK_BP_ENABLED;

class RunTest : public test::SessionFixture {
 protected:
  test::LinkJournal& link() { return *staticJournal; }
  void HostList(std::vector<HostBreakpoint*> records) {
    for (std::size_t i = 0; i + 1 < records.size(); ++i) records[i]->next = records[i + 1];
    host.breakpointList = records.empty() ? nullptr : records.front();
  }
  std::uint32_t GoStep(std::uint32_t code, std::uint32_t count = 0,
                       std::uint32_t* address = nullptr) {
    return exports.AG_GoStep(code, count, address);
  }
  // The run-control calls only, in order.
  std::vector<std::string> RunCalls() {
    std::vector<std::string> run;
    for (const auto& call : link().Calls()) {
      for (const char* kind :
           {"SetBreakpoint", "DeleteBreakpoint", "GoTarget", "StepTarget", "StopTarget"}) {
        if (call.rfind(kind, 0) == 0) run.push_back(call);
      }
    }
    return run;
  }
  // Each go leaves the target at the next address of the script.
  void GoesStopAt(std::vector<int> addresses) {
    auto next = std::make_shared<std::size_t>(0);
    link().onGo = [this, addresses, next] {
      link().pc = addresses[std::min(*next, addresses.size() - 1)];
      ++*next;
    };
  }
  std::vector<std::string> CommandsRun() const {
    std::vector<std::string> texts;
    for (const auto& call : host.Callbacks()) {
      if (call.code == VARDEK_CB_COMMAND) texts.push_back(call.text);
    }
    return texts;
  }
};

TEST_F(RunTest, GoInstallsTheBreakpointsForOneRunAndReportsWhereItStopped) {
  HostBreakpoint first = Record(0xFF000100, kOn);
  HostBreakpoint disabled = Record(0xFF000180, 0);
  HostBreakpoint second = Record(0xFF000200, kOn);
  HostList({&first, &disabled, &second});
  GoesStopAt({0x200});
  EXPECT_EQ(GoStep(kGo | 0x30000), 0U);  // the low 16 bits name the request
  EXPECT_THAT(RunCalls(),
              ElementsAre("SetBreakpoint(FF000100)", "SetBreakpoint(FF000200)", "GoTarget",
                          "DeleteBreakpoint(FF000100)", "DeleteBreakpoint(FF000200)"));
  EXPECT_EQ(host.pcVariable, 0xFF000200U);
  EXPECT_EQ(HostState().running.load(), 0);
  // The next go starts on a breakpoint: one step off it, once all breakpoints are known to
  // go in, and with none of them in the target while it steps.
  link().calls.clear();
  GoesStopAt({0x100});
  GoStep(kGo);
  EXPECT_THAT(RunCalls(),
              ElementsAre("SetBreakpoint(FF000100)", "SetBreakpoint(FF000200)",
                          "DeleteBreakpoint(FF000100)", "DeleteBreakpoint(FF000200)", "StepTarget",
                          "SetBreakpoint(FF000100)", "SetBreakpoint(FF000200)", "GoTarget",
                          "DeleteBreakpoint(FF000100)", "DeleteBreakpoint(FF000200)"));
  EXPECT_EQ(host.pcVariable, 0xFF000100U);
}

TEST_F(RunTest, PassCountThreeLetsTheTargetPassTwiceAndStopsAtTheThirdHit) {
  HostBreakpoint counted = Record(0xFF000100, kOn, 3);
  HostList({&counted});
  GoesStopAt({0x100});
  GoStep(kGo);
  EXPECT_EQ(link().Count("GoTarget"), 3);
  EXPECT_EQ(link().Count("SetBreakpoint(FF000100)"), 1);  // once per go, not per pass
  EXPECT_EQ(counted.passCount, 1);
  EXPECT_EQ(host.pcVariable, 0xFF000100U);
}

TEST_F(RunTest, ABreakpointCommandRunsAtEveryHitAndNeverStops) {
  HostBreakpoint logging = Record(0xFF000100, kOn, 1, "LOG >x.txt\n");
  HostList({&logging});
  GoesStopAt({0x100, 0x100, 0x345});  // the third go ends where no breakpoint is
  GoStep(kGo);
  EXPECT_EQ(link().Count("GoTarget"), 3);
  EXPECT_THAT(CommandsRun(), ElementsAre("LOG >x.txt\n", "LOG >x.txt\n"));
  EXPECT_EQ(logging.passCount, 1);
  EXPECT_EQ(host.pcVariable, 0xFF000345U);
}

TEST_F(RunTest, ARefusedBreakpointBeepsTellsTheHostAndDoesNotRun) {
  HostBreakpoint refused = Record(0xFF001234, kOn);
  HostList({&refused});
  link().setBreakpointResult = 0;
  link().pc = 0x42;
  EXPECT_EQ(GoStep(kGo), 0U);
  EXPECT_EQ(link().Count("GoTarget"), 0);
  EXPECT_EQ(host.beeps(), 1);
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre("*** AGDI-Error: can't setup break at 0xFF001234\n"));
  EXPECT_EQ(host.pcVariable, 0xFF000042U);  // registers read back all the same
  EXPECT_EQ(HostState().running.load(), 0);
}

TEST_F(RunTest, ARefusedBreakpointLeavesNoneInstalledAndTheNextGoInstallsThemAgain) {
  HostBreakpoint first = Record(0xFF000100, kOn);
  HostBreakpoint refused = Record(0xFF000200, kOn);
  HostList({&first, &refused});
  link().setBreakpointAnswer = [](int address) {
    return address == static_cast<int>(0xFF000200) ? 0 : 1;
  };
  GoStep(kGo);
  EXPECT_THAT(RunCalls(), ElementsAre("SetBreakpoint(FF000100)", "SetBreakpoint(FF000200)",
                                      "DeleteBreakpoint(FF000100)"));
  link().calls.clear();
  link().setBreakpointAnswer = nullptr;
  GoesStopAt({0x100});
  GoStep(kGo);
  EXPECT_THAT(RunCalls(),
              ElementsAre("SetBreakpoint(FF000100)", "SetBreakpoint(FF000200)", "GoTarget",
                          "DeleteBreakpoint(FF000100)", "DeleteBreakpoint(FF000200)"));
}

TEST_F(RunTest, ASessionAfterATargetLostInARunInstallsTheBreakpointsAgain) {
  HostBreakpoint bp = Record(0xFF000100, kOn);
  HostList({&bp});
  link().onGo = [] { LinkEnvironment().targetLost = 1; };
  GoStep(kGo);
  ASSERT_EQ(Init(0x100), 0U);
  link().calls.clear();
  link().onGo = nullptr;
  GoesStopAt({0x100});
  GoStep(kGo);
  EXPECT_THAT(RunCalls(),
              ElementsAre("SetBreakpoint(FF000100)", "GoTarget", "DeleteBreakpoint(FF000100)"));
}

TEST_F(RunTest, GoTillSetsItsOwnBreakpointOnlyAroundTheGo) {
  std::uint32_t till = 0xFF000300;
  GoesStopAt({0x300});
  GoStep(kGoTill, 0, &till);
  EXPECT_THAT(RunCalls(),
              ElementsAre("SetBreakpoint(FF000300)", "GoTarget", "DeleteBreakpoint(FF000300)"));
  EXPECT_EQ(host.pcVariable, 0xFF000300U);
  EXPECT_THAT(clock.sleeps(), ::testing::Contains(10U));
}

TEST_F(RunTest, GoTillOnAHostBreakpointUsesThatBreakpoint) {
  HostBreakpoint there = Record(0xFF000300, kOn);
  HostList({&there});
  std::uint32_t till = there.address;
  link().pc = 0x10;
  GoesStopAt({0x300});
  GoStep(kGoTill, 0, &till);
  EXPECT_EQ(link().Count("SetBreakpoint(FF000300)"), 1);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000300)"), 1);
  EXPECT_EQ(host.pcVariable, 0xFF000300U);
}

// Reading where the target stopped costs exchanges on the stop's path: a run reads it once
// after each go, and its tail takes that instead of asking again. A step sequence reads it in
// its tail, where the target has moved since any read.
TEST_F(RunTest, EachStopAddressIsReadOnceAfterTheTargetMoved) {
  HostBreakpoint counted = Record(0xFF000100, kOn, 2);
  HostList({&counted});
  GoesStopAt({0x100});
  GoStep(kGo);  // passes once, stops at the second hit
  EXPECT_EQ(link().Count("GoTarget"), 2);
  EXPECT_EQ(link().Count("GetStopAddress"), 2);
  EXPECT_EQ(link().Count("ReadRegisterFile"), 1);
  EXPECT_EQ(host.pcVariable, 0xFF000100U);
  RegisterValue pc{};
  EXPECT_EQ(exports.AG_RegAcc(1, 0x500, &pc), 0U);
  EXPECT_EQ(pc.u32, 0xFF000100U);

  link().calls.clear();
  std::uint32_t till = 0xFF000300;
  GoesStopAt({0x300});
  GoStep(kGoTill, 0, &till);  // steps off the breakpoint at 0x100 first
  EXPECT_EQ(link().Count("GetStopAddress"), 1);
  EXPECT_EQ(host.pcVariable, 0xFF000300U);

  link().calls.clear();
  link().onStep = [this] { link().pc += 2; };
  GoStep(kStep, 3);
  EXPECT_EQ(link().Count("GetStopAddress"), 1);
  EXPECT_EQ(host.pcVariable, 0xFF000306U);

  // A stop request before the run ends it at once: the tail reads where the target is.
  link().calls.clear();
  GoStep(kStop);
  link().calls.clear();
  link().pc = 0x400;
  GoStep(kGo);
  EXPECT_EQ(link().Count("GoTarget"), 0);
  EXPECT_EQ(link().Count("GetStopAddress"), 1);
  EXPECT_EQ(host.pcVariable, 0xFF000400U);
}

TEST_F(RunTest, GoTillWithoutAnAddressDoesNotRun) {
  GoStep(kGoTill, 0, nullptr);
  EXPECT_EQ(link().Count("GoTarget"), 0);
  EXPECT_EQ(HostState().running.load(), 0);
}

TEST_F(RunTest, ConditionalBreakpointsMakeTheRunStepUntilAnExecutionBreakpoint) {
  HostBreakpoint conditional = Record(0xFF000000, kOn | VARDEK_BP_CONDITIONAL);
  HostBreakpoint target = Record(0xFF000105, kOn);
  HostList({&conditional, &target});
  link().pc = 0x100;
  link().onStep = [this] { ++link().pc; };
  GoStep(kGo);
  EXPECT_EQ(link().Count("StepTarget"), 5);  // 0x101 .. 0x105, read back after every step
  EXPECT_EQ(link().Count("GoTarget"), 0);
  EXPECT_EQ(link().Count("SetBreakpoint(FF000105)"), 0);
  EXPECT_EQ(host.pcVariable, 0xFF000105U);
  EXPECT_THAT(host.PrintedTexts(), IsEmpty());  // the counts of the scan before were 0
  // Now the counts are known: the next go warns.
  link().pc = 0x200;
  target.address = 0xFF000202;
  GoStep(kGo);
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre("Application does not run in real time because of conditional "
                          "breakpoint(s) !\n"));
  EXPECT_EQ(host.pcVariable, 0xFF000202U);
}

TEST_F(RunTest, AFailedStepEndsASteppingRun) {
  HostBreakpoint access = Record(0xFF000000, kOn | VARDEK_BP_ACCESS);
  HostList({&access});
  link().stepResult = 0;
  GoStep(kGo);
  EXPECT_EQ(link().Count("StepTarget"), 1);
  EXPECT_EQ(HostState().running.load(), 0);
}

TEST_F(RunTest, StepsTheCountUnlessAStepFails) {
  GoStep(kStep, 3);
  EXPECT_EQ(link().Count("StepTarget"), 3);
  link().calls.clear();
  GoStep(kStep, 0);
  EXPECT_EQ(link().Count("StepTarget"), 0);
  link().stepResult = 0;
  GoStep(kStep, 5);
  EXPECT_EQ(link().Count("StepTarget"), 1);
  EXPECT_EQ(HostState().running.load(), 0);
}

TEST_F(RunTest, AStopWhileIdleAnswers1AndTheNextRunEndsAtOnce) {
  EXPECT_EQ(GoStep(kStop), 1U);
  EXPECT_EQ(link().Count("StopTarget"), 0);
  EXPECT_EQ(HostState().stopRequested.load(), 1);
  GoStep(kGo);
  EXPECT_EQ(link().Count("GoTarget"), 0);
  EXPECT_EQ(HostState().stopRequested.load(), 0);
  GoStep(kStop);
  GoStep(kStep, 4);
  EXPECT_EQ(link().Count("StepTarget"), 0);
  GoStep(kStep, 2);
  EXPECT_EQ(link().Count("StepTarget"), 2);
}

TEST_F(RunTest, AStopFromAnotherThreadEndsTheWaitingGo) {
  HostBreakpoint never = Record(0xFF00F000, kOn);
  HostList({&never});
  link().goWaitsForStop = true;
  link().pc = 0x1234;
  std::thread run([this] { GoStep(kGo); });
  ASSERT_TRUE(link().WaitForWaitingGo(std::chrono::seconds(5)));
  EXPECT_EQ(GoStep(kStop), 1U);
  run.join();
  EXPECT_EQ(link().goTimedOut, 0);
  EXPECT_EQ(link().Count("StopTarget"), 1);
  EXPECT_EQ(link().Count("GoTarget"), 1);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF00F000)"), 1);
  EXPECT_EQ(HostState().running.load(), 0);
  EXPECT_EQ(HostState().stopRequested.load(), 0);
  EXPECT_EQ(host.pcVariable, 0xFF001234U);
}

TEST_F(RunTest, RequestsDuringTheTailOfAGoAreRefusedInsteadOfSharingTheLink) {
  HostBreakpoint bp = Record(0xFF000100, kOn);
  HostList({&bp});
  GoesStopAt({0x100});
  std::atomic<int> memory{-1};
  std::atomic<int> registers{-1};
  // While the go reads the registers back, a second host thread asks for memory and a
  // register: both would need the link in the middle of the go's exchanges.
  link().fails = [&](const std::string& call) {
    if (call == "ReadRegisterFile" && memory.load() == -1) {
      std::thread poll([&] {
        std::uint8_t byte = 0;
        AddressRecord address{0xF0000030, 0};
        memory = exports.AG_MemAcc(1, &byte, &address, 1);
        RegisterValue value{};
        registers = exports.AG_RegAcc(1, 0x14, &value);
      });
      poll.join();
    }
    return false;
  };
  GoStep(kGo);
  EXPECT_EQ(memory.load(), 1);
  EXPECT_EQ(registers.load(), 1);
  EXPECT_EQ(link().Count("ReadInData(F0000030,1)"), 0);
  EXPECT_EQ(link().Count("ReadRegisterFile"), 1);
  // Once the go has ended, the same requests are served.
  link().fails = nullptr;
  std::uint8_t byte = 0;
  AddressRecord address{0xF0000030, 0};
  EXPECT_EQ(exports.AG_MemAcc(1, &byte, &address, 1), 0);
  EXPECT_EQ(link().Count("ReadInData(F0000030,1)"), 1);
}

TEST_F(RunTest, AStopReturnsOnlyOnceTheRunHasReadItsRegistersBack) {
  link().goWaitsForStop = true;
  link().pc = 0x1234;
  link().fails = [](const std::string& call) {
    if (call == "ReadRegisterFile") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return false;
  };
  std::thread run([this] { GoStep(kGo); });
  ASSERT_TRUE(link().WaitForWaitingGo(std::chrono::seconds(5)));
  EXPECT_EQ(GoStep(kStop), 1U);
  // The host finds the target stopped and read back: the PC is there, the run is over.
  EXPECT_EQ(host.pcVariable, 0xFF001234U);
  EXPECT_EQ(HostState().running.load(), 0);
  run.join();
  EXPECT_EQ(link().goTimedOut, 0);
}

// A stop pressed while the go request is still on its way to the link's wait.
struct EarlyStopCase {
  const char* name;
  bool atGoTillBreakpoint;  // else: as the link starts the go
};

class EarlyStopTest : public RunTest, public ::testing::WithParamInterface<EarlyStopCase> {
 protected:
  // Presses stop on another thread and lets it act before the go goes on.
  void PressStop() {
    stopper_ = std::thread([this] {
      stopResult_ = GoStep(kStop);
      stopReturned_ = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < deadline && !stopReturned_.load()) {
      const auto calls = link().Calls();
      if (std::count(calls.begin(), calls.end(), "StopTarget") > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::thread stopper_;
  std::atomic<std::uint32_t> stopResult_{0};
  std::atomic<bool> stopReturned_{false};
};

TEST_P(EarlyStopTest, EndsTheGo) {
  link().goWaitsForStop = true;
  link().pc = 0x42;
  std::uint32_t till = 0xFF000300;
  bool pressed = false;
  const auto pressOnce = [&] {
    if (pressed) return;
    pressed = true;
    PressStop();
  };
  if (GetParam().atGoTillBreakpoint) {
    link().setBreakpointAnswer = [&](int) {
      pressOnce();
      return 1;
    };
  } else {
    link().onGo = pressOnce;
  }
  GoStep(kGoTill, 0, &till);
  stopper_.join();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(link().goTimedOut, 0);  // no go was left waiting for a stop that was lost
  EXPECT_EQ(stopResult_.load(), 1U);
  EXPECT_EQ(HostState().running.load(), 0);
  EXPECT_EQ(HostState().stopRequested.load(), 0);  // it belonged to that go
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000300)"), 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, EarlyStopTest,
                         ::testing::Values(EarlyStopCase{"WhileTheGoTillBreakpointGoesIn", true},
                                           EarlyStopCase{"AsTheLinkStartsTheGo", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, AFailedGoTillTakesOutTheBreakpointsItInstalled) {
  HostBreakpoint bp = Record(0xFF000100, kOn);
  HostList({&bp});
  std::uint32_t till = 0xFF000300;
  link().setBreakpointAnswer = [](int address) {
    return address == static_cast<int>(0xFF000300) ? 0 : 1;
  };
  GoStep(kGoTill, 0, &till);
  EXPECT_THAT(RunCalls(), ElementsAre("SetBreakpoint(FF000100)", "SetBreakpoint(FF000300)",
                                      "DeleteBreakpoint(FF000100)"));
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre("*** AGDI-Error: can't setup break at 0xFF000300\n"));
  // The next go installs them again instead of taking them for installed.
  link().calls.clear();
  link().setBreakpointAnswer = nullptr;
  GoesStopAt({0x100});
  GoStep(kGo);
  EXPECT_THAT(RunCalls(),
              ElementsAre("SetBreakpoint(FF000100)", "GoTarget", "DeleteBreakpoint(FF000100)"));
}

TEST_F(RunTest, TheBreakpointsInstalledComeOutEvenWhenTheHostChangedItsListMeanwhile) {
  HostBreakpoint first = Record(0xFF000100, kOn);
  HostBreakpoint second = Record(0xFF000200, kOn);
  HostList({&first, &second});
  link().onGo = [&] {
    first.flags = 0;  // disabled while the target runs
    second.address = 0xFF000280;
  };
  link().pc = 0x345;
  GoStep(kGo);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000100)"), 1);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000200)"), 1);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000280)"), 0);
}

// A go whose breakpoints cannot all go in does not run, not even the step off the
// breakpoint the target stands on.
struct RefusedGoCase {
  const char* name;
  bool goTill;  // the go-till breakpoint is refused; else a second host breakpoint
};

class RefusedGoTest : public RunTest, public ::testing::WithParamInterface<RefusedGoCase> {};

TEST_P(RefusedGoTest, DoesNotMoveTheTarget) {
  HostBreakpoint standing = Record(0xFF000100, kOn);
  HostBreakpoint other = Record(0xFF000200, GetParam().goTill ? 0 : kOn);
  HostList({&standing, &other});
  GoesStopAt({0x100});
  GoStep(kGo);  // now the target stands on a breakpoint
  ASSERT_EQ(host.pcVariable, 0xFF000100U);
  link().calls.clear();
  const std::uint32_t refused = GetParam().goTill ? 0xFF000300 : 0xFF000200;
  link().setBreakpointAnswer = [refused](int address) {
    return address == static_cast<int>(refused) ? 0 : 1;
  };
  std::uint32_t till = 0xFF000300;
  GoStep(GetParam().goTill ? kGoTill : kGo, 0, &till);
  EXPECT_EQ(link().Count("StepTarget"), 0);
  EXPECT_EQ(link().Count("GoTarget"), 0);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000100)"), 1);  // nothing stays in the target
  EXPECT_EQ(host.pcVariable, 0xFF000100U);
}

INSTANTIATE_TEST_SUITE_P(Breakpoints, RefusedGoTest,
                         ::testing::Values(RefusedGoCase{"AHostBreakpoint", false},
                                           RefusedGoCase{"TheGoTillBreakpoint", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, ALostTargetEndsTheRunAndTheTailReportsIt) {
  HostBreakpoint bp = Record(0xFF000100, kOn);
  HostList({&bp});
  link().onGo = [] { LinkEnvironment().targetLost = 1; };
  link().disconnected = 1;
  GoStep(kGo);
  EXPECT_EQ(link().Count("DeleteBreakpoint(FF000100)"), 0);
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 1);
  EXPECT_EQ(GoStep(kGo), 0U);  // refused from now on
  EXPECT_EQ(link().Count("GoTarget"), 1);
}

}  // namespace
}  // namespace vardek
