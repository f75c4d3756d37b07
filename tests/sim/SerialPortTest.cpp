// Serial transmit: bytes written to SBUF reach the host side's buffer, TI rises, and TI calls the
// serial handler when it is enabled.
#include <gtest/gtest.h>

#include <thread>

#include "sim/model/Sfr.h"
#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

using SerialPortTest = ModelTest;

TEST_F(SerialPortTest, ProgramOutputReachesTheHostBuffer) {
  loadCode(0x0000, {op::kMovDirectImmediate, sfr::kSbuf, 'H',
                    op::kJnb, bit::kTi, 0xFD,  // wait for TI
                    op::kClrBit, bit::kTi,
                    op::kMovDirectImmediate, sfr::kSbuf, 'i',
                    op::kBpt});
  ASSERT_EQ(model.run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.serialOutput(), "Hi");
  EXPECT_NE(model.readSfr(sfr::kScon) & sfr::scon::kTi, 0);
  EXPECT_EQ(model.takeSerialOutput(), "Hi");
  EXPECT_EQ(model.takeSerialOutput(), "");
}

TEST_F(SerialPortTest, TransmitDoneCallsTheSerialHandler) {
  loadCode(0x0000, {op::kLjmp, 0x00, 0x30});
  loadCode(0x0023, {op::kClrBit, bit::kTi, op::kIncR7, op::kReti});
  loadCode(0x0030, {op::kSetbBit, bit::kEs, op::kSetbBit, bit::kEa,
                    op::kMovDirectImmediate, sfr::kSbuf, 'a',
                    op::kMovDirectImmediate, sfr::kSbuf, 'b',
                    op::kNop, op::kBpt});
  ASSERT_EQ(model.run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.read(MemorySpace::Data, 0x07), 2);
  EXPECT_EQ(model.serialOutput(), "ab");
}

TEST_F(SerialPortTest, OutputCanBeTakenWhileTheCoreRuns) {
  // Sends 'x' forever.
  loadCode(0x0000, {op::kMovDirectImmediate, sfr::kSbuf, 'x', op::kSjmp, 0xFB});
  ASSERT_TRUE(model.startRun());
  std::string received;
  while (received.size() < 1000) received += model.takeSerialOutput();
  model.requestHalt();
  EXPECT_EQ(model.waitUntilStopped(), StopReason::HaltRequest);
  received += model.takeSerialOutput();
  EXPECT_EQ(received, std::string(received.size(), 'x'));
}

}  // namespace
}  // namespace vardek::sim
