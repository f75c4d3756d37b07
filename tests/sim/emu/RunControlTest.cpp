// Run, halt, step and break status through the line, with programs written by the code command.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"

namespace vardek::sim::test {
namespace {

// Address for code space as kWriteCode takes it; the WriteCode case below adds the offset in the
// low bytes, e.g. 0xFF000100.
constexpr std::uint32_t kCodeTag = 0xFF000000;
const Bytes kSpinForever{0x80, 0xFE};                            // 0000: SJMP $
const Bytes kBreakInstructionAt2{0x00, 0x00, 0xA5, 0x80, 0xFE};  // NOP, NOP, BPT, SJMP $
const Bytes kCountingLoop{0x04, 0x80, 0xFD};                     // 0000: INC A; 0001: SJMP 0000

class RunControlTest : public EmulatorTest {
 protected:
  // Writes the program at code address 0 and sets PC to 0, high byte first as Pc reads it. An
  // ASSERT failing here only returns from this helper, not from the test.
  void Load(const Bytes& program) {
    ASSERT_TRUE(Client().Write(emucmd::kWriteCode, kCodeTag, program).Succeeded());
    ASSERT_TRUE(Client().Write(emucmd::kWritePc, 0, Bytes{0, 0}).Succeeded());
  }
  // Returns 0xEE if the answer does not hold exactly one byte; the EXPECT above has then already
  // recorded the failure.
  std::uint8_t StatusByte(std::uint8_t command) const {
    const auto answer = Client().Exchange(command, 0, 1);
    EXPECT_TRUE(answer.Succeeded());
    return answer.data.size() == 1 ? answer.data[0] : 0xEE;
  }
  // The PC comes high byte first: the bytes {0x01, 0x23} give 0x0123. 0xFFFF is returned when the
  // answer is not two bytes.
  std::uint16_t Pc() const {
    const auto answer = Client().Exchange(emucmd::kReadPc, 0, 2);
    EXPECT_EQ(answer.data.size(), 2u);
    return answer.data.size() == 2
               ? static_cast<std::uint16_t>(answer.data[0] << 8 | answer.data[1])
               : 0xFFFF;
  }
  // Only starts the run; the answer does not wait for a stop.
  void Run() { ASSERT_TRUE(Client().Order(emucmd::kRun).Succeeded()); }
};

TEST_F(RunControlTest, RunningTargetReportsRunningUntilHalted) {
  Load(kSpinForever);
  Run();
  // While running, both QueryRun and QueryStop report non-zero, and break status stays 0.
  EXPECT_NE(StatusByte(emucmd::kQueryRun), 0);
  EXPECT_NE(StatusByte(emucmd::kQueryStop), 0);
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 0);

  EXPECT_TRUE(Client().Order(emucmd::kHalt).Succeeded());
  // The halt answers only once the target has stopped.
  EXPECT_EQ(StatusByte(emucmd::kQueryRun), 0);
  EXPECT_EQ(StatusByte(emucmd::kQueryStop), 0);
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 0);
  EXPECT_EQ(WithModel([](TargetModel& model) { return model.LastStopReason(); }),
            StopReason::HaltRequest);
  // SJMP $ at 0 is two bytes long, so the halt lands on 0 or 1.
  EXPECT_LE(Pc(), 1);
}

TEST_F(RunControlTest, BreakInstructionStopsTheRunOnABreakpoint) {
  Load(kBreakInstructionAt2);
  Run();
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 1);
  EXPECT_EQ(StatusByte(emucmd::kQueryStop), 0);
  EXPECT_EQ(Pc(), 3);  // one past the break instruction
}

TEST_F(RunControlTest, BreakpointSlotStopsTheRunAtItsAddress) {
  Load(kCountingLoop);
  // Address field 2 with data 0x0001; the stop at PC 1 shows the data gives the code address, high
  // byte first.
  ASSERT_TRUE(Client().Write(emucmd::kSetBreak, 2, Bytes{0x00, 0x01}).Succeeded());
  Run();
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 1);
  EXPECT_EQ(Pc(), 1);
  // SFR 0xE0 is ACC, and exactly one INC A ran before the stop at 1.
  EXPECT_EQ(Client().Exchange(emucmd::kReadSfr, 0xE0, 1).data, Bytes{1});  // INC A ran once

  // Resumed from the breakpoint, the run gets past it and comes round again.
  Run();
  ASSERT_TRUE(WaitForStop());
  EXPECT_EQ(Pc(), 1);
  EXPECT_EQ(Client().Exchange(emucmd::kReadSfr, 0xE0, 1).data, Bytes{2});
}

TEST_F(RunControlTest, ClearedBreakpointsNoLongerStopTheRun) {
  Load(kCountingLoop);
  // A breakpoint at 0 is set and then cleared. The set's own result is not checked, since only the
  // clear matters.
  Client().Write(emucmd::kSetBreak, 0, Bytes{0x00, 0x01});
  ASSERT_TRUE(Client().Order(emucmd::kClearBreaks).Succeeded());
  Run();
  EXPECT_NE(StatusByte(emucmd::kQueryRun), 0);
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 0);
  EXPECT_TRUE(Client().Order(emucmd::kHalt).Succeeded());
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 0);
}

// From PC 0, the first step runs the NOP at 0 and leaves PC 1. An unchecked second step reaches 2.
// The third runs the break instruction there, leaving PC 3 and break status 1 with the target
// still stopped.
TEST_F(RunControlTest, StepRunsOneInstructionAndReportsABreakInstruction) {
  Load(kBreakInstructionAt2);
  EXPECT_TRUE(Client().Order(emucmd::kStep).Succeeded());
  EXPECT_EQ(Pc(), 1);
  EXPECT_EQ(StatusByte(emucmd::kQueryRun), 0);
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 0);
  Client().Order(emucmd::kStep);
  EXPECT_TRUE(Client().Order(emucmd::kStep).Succeeded());
  EXPECT_EQ(Pc(), 3);
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 1);
}

// Halting a stopped target and running a running one both succeed and change nothing.
TEST_F(RunControlTest, HaltAndRunAreHarmlessWhenTheyChangeNothing) {
  Load(kSpinForever);
  EXPECT_TRUE(Client().Order(emucmd::kHalt).Succeeded());
  EXPECT_EQ(StatusByte(emucmd::kQueryRun), 0);
  Run();
  Run();  // already running
  EXPECT_NE(StatusByte(emucmd::kQueryRun), 0);
  EXPECT_TRUE(Client().Order(emucmd::kHalt).Succeeded());
  EXPECT_EQ(StatusByte(emucmd::kQueryRun), 0);
}

// The reset answers with the target stopped, PC back at 0 and break status cleared.
TEST_F(RunControlTest, ResetWhileRunningStopsTheTargetFirst) {
  Load(kCountingLoop);
  Run();
  EXPECT_TRUE(Client().Order(emucmd::kReset).Succeeded());
  EXPECT_EQ(StatusByte(emucmd::kQueryRun), 0);
  EXPECT_EQ(Pc(), 0);
  EXPECT_EQ(StatusByte(emucmd::kBreakStatus), 0);
}

// Each of these is answered normally during a run, and the run goes on. The final halt leaves the
// target stopped for teardown.
TEST_F(RunControlTest, ConnectAndStatusCommandsWorkWhileRunning) {
  Load(kSpinForever);
  Run();
  for (const auto command :
       {emucmd::kConnect, emucmd::kBreakStatus, emucmd::kQueryRun, emucmd::kQueryStop}) {
    EXPECT_TRUE(Client().Exchange(command, 0, 1).Succeeded()) << "command " << int{command};
  }
  for (const auto command : {emucmd::kConnectInit, emucmd::kConnectDone, emucmd::kDisconnect}) {
    EXPECT_TRUE(Client().Order(command).Succeeded()) << "command " << int{command};
  }
  EXPECT_NE(StatusByte(emucmd::kQueryRun), 0);
  Client().Order(emucmd::kHalt);
}

// One command to send mid-run, with the address, length and data it needs once the target is
// halted.
struct WhileRunningCase {
  const char* name;
  std::uint8_t command;
  std::uint32_t address;
  std::uint16_t length;
  Bytes data;
};
// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const WhileRunningCase& c, std::ostream* out) { *out << c.name; }

class WhileRunningTest : public RunControlTest,
                         public testing::WithParamInterface<WhileRunningCase> {};

TEST_P(WhileRunningTest, IsRefusedWithCircuitFailureAndWorksOnceHalted) {
  const auto& c = GetParam();
  Load(kSpinForever);
  Run();
  // Mid-run, the answer is well formed but carries circuit-failure and no data, and the target
  // keeps running.
  const auto refused = Client().Exchange(c.command, c.address, c.length, c.data);
  EXPECT_TRUE(refused.crcOk);
  EXPECT_EQ(refused.statusA, frame::kStatusCircuitFailure);
  EXPECT_TRUE(refused.data.empty());
  EXPECT_NE(StatusByte(emucmd::kQueryRun), 0);

  ASSERT_TRUE(Client().Order(emucmd::kHalt).Succeeded());
  const auto accepted = Client().Exchange(c.command, c.address, c.length, c.data);
  EXPECT_TRUE(accepted.Succeeded());
  // Once halted, a read returns exactly its length in bytes and any other command returns none.
  EXPECT_EQ(accepted.data.size(), IsReadCommand(c.command) ? c.length : 0u);
}

// The name generator gives each instance its case name, e.g.
// MemoryRegistersStep/WhileRunningTest.IsRefusedWithCircuitFailureAndWorksOnceHalted/ReadIdata.
INSTANTIATE_TEST_SUITE_P(
    MemoryRegistersStep, WhileRunningTest,
    testing::Values(WhileRunningCase{"ReadIdata", emucmd::kReadIdata, 0x30, 4, {}},
                    WhileRunningCase{"WriteIdata", emucmd::kWriteIdata, 0x30, 1, {7}},
                    WhileRunningCase{"ReadSfr", emucmd::kReadSfr, 0x90, 1, {}},
                    WhileRunningCase{"WriteSfr", emucmd::kWriteSfr, 0x90, 1, {7}},
                    WhileRunningCase{"ReadXdata", emucmd::kReadXdata, 0x01000010, 4, {}},
                    WhileRunningCase{"WriteXdata", emucmd::kWriteXdata, 0x01000010, 1, {7}},
                    WhileRunningCase{"ReadCode", emucmd::kReadCode, 0xFF000000, 2, {}},
                    WhileRunningCase{"WriteCode", emucmd::kWriteCode, 0xFF000100, 1, {7}},
                    WhileRunningCase{"ReadPc", emucmd::kReadPc, 0, 2, {}},
                    WhileRunningCase{"WritePc", emucmd::kWritePc, 0, 2, {0, 0}},
                    WhileRunningCase{"Step", emucmd::kStep, 0, 0, {}},
                    WhileRunningCase{"SetBreak", emucmd::kSetBreak, 1, 2, {0, 0x40}},
                    WhileRunningCase{"ClearBreaks", emucmd::kClearBreaks, 0, 0, {}},
                    WhileRunningCase{"Prepare", emucmd::kPrepare, 0, 0, {}},
                    WhileRunningCase{"ReadFlash", emucmd::kReadFlash, 0, 16, {}},
                    WhileRunningCase{"EraseFlash", emucmd::kEraseFlash, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek::sim::test
