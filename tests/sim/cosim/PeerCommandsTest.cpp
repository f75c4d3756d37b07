// The peer's side of the commands, on the target model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/cosim/CommandLine.h"
#include "sim/cosim/PeerCommands.h"
#include "sim/cosim/PeerFaults.h"

namespace vardek::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixture runs every command against a fresh model. `commands` holds the model by reference,
// so it must stay declared after `model` to be built from it.
class PeerCommandsTest : public ::testing::Test {
 protected:
  // Execute returns an empty optional when a command has no answer yet. Do reports that as a
  // failure naming the command, then returns a default result so the caller's checks can still
  // run.
  CommandResult Do(std::int32_t code, std::int32_t address = 0, std::int32_t data = 0) {
    const auto result = commands.Execute(code, address, data);
    EXPECT_TRUE(result.has_value()) << CommandName(code);
    return result.value_or(CommandResult{});
  }
  void WritePm(std::int32_t address, std::int32_t data) { Do(kCmdWritePm, address, data); }
  // Reads code memory straight from the model, bypassing the command path, to see what the flash
  // sequences really stored.
  std::uint8_t Code(std::uint16_t address) { return model.Read(MemorySpace::Code, address); }

  TargetModel model;
  PeerCommands commands{model};
};

// The first burst command carries the address and count and answers 0. Each following command of
// that kind, with zero arguments, reads the next byte: 0x30 gives 0xAB, then 0xCD. Once the count
// of 2 is used up, the next command opens a new burst.
TEST_F(PeerCommandsTest, ABurstCountsItsByteCommandsAfterTheOpeningOne) {
  model.Write(MemorySpace::Idata, 0x30, Bytes{0xAB, 0xCD});
  EXPECT_EQ(Do(kCmdReadInDmBurst, 0x30, 2).datain, 0);
  EXPECT_EQ(Do(kCmdReadInDmBurst).datain, 0xAB);
  EXPECT_EQ(Do(kCmdReadInDmBurst).datain, 0xCD);
  // The count is used up: the next command of the kind opens a new burst.
  EXPECT_EQ(Do(kCmdReadInDmBurst, 0x31, 1).datain, 0);
  EXPECT_EQ(Do(kCmdReadInDmBurst).datain, 0xCD);
  // A write burst stores the low byte of each data value: -128 lands as 0x80 and 127 as 0x7F.
  Do(kCmdWriteExtDmBurst, 0x1000, 2);
  Do(kCmdWriteExtDmBurst, 0, -128);
  Do(kCmdWriteExtDmBurst, 0, 127);
  EXPECT_EQ(model.Read(MemorySpace::Xdata, 0x1000), 0x80);
  EXPECT_EQ(model.Read(MemorySpace::Xdata, 0x1001), 0x7F);
}

// The six cycles ending with 0x10 erase all of code memory to 0xFF, including 0x40, which held
// 0x00 before. The three cycles ending with 0xA0 turn the next write into a program operation: -28
// lands as 0xE4. A second program of 0x1B gives 0xE4 & 0x1B = 0x00 rather than 0x1B.
TEST_F(PeerCommandsTest, TheFlashSequencesEraseAndProgram) {
  model.Write(MemorySpace::Code, 0x40, Bytes{0x00, 0x12});
  for (auto [a, d] : {std::pair{0xAAA, 0xAA},
                      {0x555, 0x55},
                      {0xAAA, 0x80},
                      {0xAAA, 0xAA},
                      {0x555, 0x55},
                      {0xAAA, 0x10}})
    WritePm(a, d);
  EXPECT_EQ(Code(0x40), 0xFF);
  EXPECT_EQ(Code(0xAAA), 0xFF);  // the unlock cycles wrote nothing
  for (auto [a, d] : {std::pair{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0xA0}}) WritePm(a, d);
  WritePm(0x40, -28);
  EXPECT_EQ(Code(0x40), 0xE4);
  // Programming only clears bits.
  for (auto [a, d] : {std::pair{0xAAA, 0xAA}, {0x555, 0x55}, {0xAAA, 0xA0}}) WritePm(a, d);
  WritePm(0x40, 0x1B);
  EXPECT_EQ(Code(0x40), 0x00);
}

// A first two unlock cycles are held back until a third write decides whether they form a
// sequence. When the third does not fit, all three are stored as ordinary writes. The later write
// to 0x20 then goes straight through, since no sequence is pending.
TEST_F(PeerCommandsTest, CyclesThatTurnOutNotToBeASequenceArePlainWrites) {
  WritePm(0xAAA, 0xAA);
  WritePm(0x555, 0x55);
  WritePm(0x10, 0x77);  // breaks the sequence
  EXPECT_EQ(Code(0xAAA), 0xAA);
  EXPECT_EQ(Code(0x555), 0x55);
  EXPECT_EQ(Code(0x10), 0x77);
  WritePm(0x20, 0xA5);
  EXPECT_EQ(Code(0x20), 0xA5);
}

// StepWithCode runs the given opcode, INC A, as if it stood at 0x100. ACC goes from 0 to 1 and PC
// advances one byte to 0x101, while the byte stored at 0x100 is left unchanged. A plain step at
// 0x100 then runs the stored byte itself, which reports bpStopped.
TEST_F(PeerCommandsTest, StepWithCodeExecutesTheSubstituteAndLeavesMemoryAsItWas) {
  model.Write(MemorySpace::Code, 0x100, Bytes{0xA5, 0x00});
  EXPECT_FALSE(Do(kCmdStepWithCode, 0x100, 0x04).bpStopped);  // INC A
  EXPECT_EQ(model.ReadSfr(0xE0), 1);
  EXPECT_EQ(model.Pc(), 0x101);
  EXPECT_EQ(Code(0x100), 0xA5);
  model.SetPc(0x100);
  EXPECT_TRUE(Do(kCmdStep).bpStopped);
}

// While the target runs, WaitBp gives no answer, yet other commands are still served. After Stop,
// the wait completes with bpStopped false. With 0xA5 placed at address 1, a fresh run stops by
// itself at a breakpoint.
TEST_F(PeerCommandsTest, TheWaitFinishesOnlyWhenTheTargetStops) {
  model.Write(MemorySpace::Code, 0, Bytes{0x80, 0xFE});
  Do(kCmdRun);
  EXPECT_FALSE(commands.Execute(kCmdWaitBp, 0, 0).has_value());
  EXPECT_EQ(Do(kCmdReadSfr, 0xE0).datain, 0);  // other commands are not carried out meanwhile
  Do(kCmdStop);
  const auto waited = commands.Execute(kCmdWaitBp, 0, 0);
  ASSERT_TRUE(waited.has_value());
  EXPECT_FALSE(waited->bpStopped);
  model.Write(MemorySpace::Code, 0, Bytes{0x00, 0xA5});
  Do(kCmdReset);
  Do(kCmdRun);
  std::optional<CommandResult> stopped;
  // The run continues while the test sleeps, so WaitBp is polled up to 5000 times, 1 ms apart,
  // until it yields an answer.
  for (int i = 0; i < 5000 && !stopped; ++i) {
    stopped = commands.Execute(kCmdWaitBp, 0, 0);
    if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(stopped.has_value());
  EXPECT_TRUE(stopped->bpStopped);
  // PC is read as two byte commands, low then high: 0x0002.
  EXPECT_EQ(Do(kCmdReadPcl).datain, 2);
  EXPECT_EQ(Do(kCmdReadPch).datain, 0);
}

TEST(PeerFaultPlanTest, FaultsWaitForTheirLineAndAreUsedUpInOrder) {
  PeerFaultPlan plan;
  plan.Add(PeerFault::Of(PeerFaultKind::Empty, 2).After(3));
  plan.Add(PeerFault::Of(PeerFaultKind::Drop));
  EXPECT_EQ(plan.TakeFor(0)->kind, PeerFaultKind::Drop);
  EXPECT_FALSE(plan.TakeFor(1).has_value());
  EXPECT_EQ(plan.TakeFor(3)->kind, PeerFaultKind::Empty);
  EXPECT_EQ(plan.TakeFor(4)->kind, PeerFaultKind::Empty);
  EXPECT_FALSE(plan.TakeFor(5).has_value());
}

// "slow,answers=3,delay=20" fills answers and delayMs, and the bare --extra-signals flag switches
// the to-client declaration to kExtraToClient. Each bad list must come back as an error string: an
// empty list, port 0, a fault key without a value, an unknown option, and an option with no value
// after it.
TEST(CoSimCommandLineTest, ReadsFaultsAndDeclarationsAndRefusesNonsense) {
  const std::vector<std::string_view> args{
      "--port",          "4000",         "--fault", "slow,answers=3,delay=20",
      "--extra-signals", "--first-line", "sim 2"};
  auto parsed = ParseCoSimCommandLine(args);
  ASSERT_TRUE(std::holds_alternative<CoSimSetup>(parsed)) << std::get<std::string>(parsed);
  const auto& setup = std::get<CoSimSetup>(parsed);
  EXPECT_EQ(setup.options.port, 4000);
  ASSERT_EQ(setup.faults.size(), 1U);
  EXPECT_EQ(setup.faults[0].answers, 3U);
  EXPECT_EQ(setup.faults[0].delayMs, 20U);
  EXPECT_EQ(setup.options.toClientDeclaration, kExtraToClient);
  EXPECT_EQ(setup.options.firstLine, "sim 2");
  for (const std::vector<std::string_view>& bad : {std::vector<std::string_view>{},
                                                   {"--port", "0"},
                                                   {"--port", "1", "--fault", "drop,after"},
                                                   {"--port", "1", "--bogus", "x"},
                                                   {"--port"}})
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseCoSimCommandLine(bad)));
}

// Both stand-ins read their command lines alike: a value may be attached with '='.
TEST(CoSimCommandLineTest, TakesAttachedValuesAndRefusesThemOnFlags) {
  // The value may be attached with '=' to options that take one. An attached value on a flag, or
  // an empty attached value, is refused.
  auto parsed =
      ParseCoSimCommandLine(std::vector<std::string_view>{"--port=4001", "--host=10.0.0.2"});
  ASSERT_TRUE(std::holds_alternative<CoSimSetup>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<CoSimSetup>(parsed).options.port, 4001);
  EXPECT_EQ(std::get<CoSimSetup>(parsed).options.host, "10.0.0.2");
  for (const std::vector<std::string_view>& bad :
       {std::vector<std::string_view>{"--port=1", "--extra-signals=1"},
        {"--port=1", "--help=yes"},
        {"--port="}})
    EXPECT_TRUE(std::holds_alternative<std::string>(ParseCoSimCommandLine(bad)));
}

// --many-names 3 appends n0 n1 n2 to both declarations; a count that is not a number is refused.
TEST(CoSimCommandLineTest, ReadsTheOptionsOfAHostilePeer) {
  const std::vector<std::string_view> args{
      "--port", "4000", "--fault", "long,after=9,bytes=100", "--many-names", "3"};
  auto parsed = ParseCoSimCommandLine(args);
  ASSERT_TRUE(std::holds_alternative<CoSimSetup>(parsed)) << std::get<std::string>(parsed);
  const auto& setup = std::get<CoSimSetup>(parsed);
  ASSERT_EQ(setup.faults.size(), 1U);
  EXPECT_EQ(setup.faults[0].kind, PeerFaultKind::Long);
  EXPECT_EQ(setup.faults[0].afterLines, 9U);
  EXPECT_EQ(setup.faults[0].bytes, 100U);
  EXPECT_EQ(setup.options.toClientDeclaration, "ToClient request cmd ack address dataout n0 n1 n2");
  EXPECT_EQ(setup.options.fromClientDeclaration, "FromClient finished bp_stopped datain n0 n1 n2");
  EXPECT_TRUE(std::holds_alternative<std::string>(
      ParseCoSimCommandLine(std::vector<std::string_view>{"--port", "1", "--many-names", "x"})));
}

}  // namespace
}  // namespace vardek::sim
