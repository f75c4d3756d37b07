// Interrupt rules that the reference check cannot show, because s51 treats them differently:
// simultaneous requests of both levels, and level-triggered external interrupts.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

// The standard 8051 vectors for timer 0 and timer 1; main starts past the vector table.
constexpr std::uint16_t kTimer0Vector = 0x000B;
constexpr std::uint16_t kTimer1Vector = 0x001B;
constexpr std::uint16_t kMain = 0x0030;

class InterruptTest : public ModelTest {
 protected:
  // Both timer handlers count in R7 and return; main raises TF0 and TF1 with interrupts off, then
  // sets EA and idles.
  void LoadTwoTimerHandlers(std::uint8_t priorities) {
    // LJMP takes the high address byte first, then the low byte.
    LoadCode(0x0000, {op::kLjmp, 0x00, kMain});
    LoadCode(kTimer0Vector, {op::kIncR7, op::kReti});
    LoadCode(kTimer1Vector, {op::kIncR7, op::kReti});
    // 0xB8 is the 8051 IP register, where bit 1 gives timer 0 high priority and bit 3 timer 1.
    // Both flags are raised while EA is still clear, so both requests are pending at the moment EA
    // is set.
    LoadCode(kMain, {op::kMovDirectImmediate, 0xB8, priorities,  // IP
                     op::kSetbBit, bit::kEt0, op::kSetbBit, bit::kEt1, op::kSetbBit, bit::kTf0,
                     op::kSetbBit, bit::kTf1, op::kSetbBit, bit::kEa, op::kNop, op::kNop, op::kNop,
                     op::kNop, op::kSjmp, op::kToSelf});
  }
};

// One case: a name, the IP value, and the order in which the two vectors should be entered.
struct PriorityCase {
  const char* name;
  std::uint8_t ip;
  std::vector<std::uint16_t> order;
};

void PrintTo(const PriorityCase& value, std::ostream* out) { *out << value.name; }

class SimultaneousRequestTest : public InterruptTest,
                                public testing::WithParamInterface<PriorityCase> {};

TEST_P(SimultaneousRequestTest, HigherLevelFirstThenPollingOrderAndNoNesting) {
  LoadTwoTimerHandlers(GetParam().ip);
  std::uint8_t deepestStack = 0;
  std::vector<std::uint16_t> entered;
  // Each step records the PC when it lands on a vector; 20 steps cover both handlers and the idle
  // loop.
  for (int i = 0; i < 20; ++i) {
    model.Step();
    if (model.Pc() == kTimer0Vector || model.Pc() == kTimer1Vector) entered.push_back(model.Pc());
    // 0x81 is SP, which starts at 0x07; one interrupt pushes two bytes to reach 0x09, and a nested
    // one would reach 0x0B.
    deepestStack = std::max(deepestStack, model.ReadSfr(0x81));
  }
  EXPECT_EQ(entered, GetParam().order);
  EXPECT_EQ(deepestStack, 0x09) << "the second request waited for the first handler's RETI";
  // R7 of bank 0 is data address 0x07, and each handler adds one.
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x07), 2) << "both handlers ran once";
}

// With equal levels (IP 0x00 or 0x0A) polling order puts timer 0 first; IP 0x08 puts timer 1
// first.
INSTANTIATE_TEST_SUITE_P(
    Priorities, SimultaneousRequestTest,
    testing::Values(PriorityCase{"BothLow", 0x00, {kTimer0Vector, kTimer1Vector}},
                    PriorityCase{"Timer1High", 0x08, {kTimer1Vector, kTimer0Vector}},
                    PriorityCase{"Timer0High", 0x02, {kTimer0Vector, kTimer1Vector}},
                    PriorityCase{"BothHigh", 0x0A, {kTimer0Vector, kTimer1Vector}}),
    [](const testing::TestParamInfo<PriorityCase>& info) { return std::string(info.param.name); });

TEST_F(InterruptTest, OneMainInstructionRunsBetweenRetiAndThePendingRequest) {
  LoadTwoTimerHandlers(0x00);
  // ASSERT stops the test if timer 0's vector is never reached.
  ASSERT_TRUE(StepUntil(kTimer0Vector));
  model.Step();  // INC R7
  model.Step();  // RETI
  const std::uint16_t returnAddress = model.Pc();
  EXPECT_GE(returnAddress, kMain);
  // One step runs one main instruction and then enters timer 1, so the PC is at the vector after
  // that step.
  model.Step();
  EXPECT_EQ(model.Pc(), kTimer1Vector);
  // SP was 0x07, so the push puts the low byte at 0x08 and the high byte at 0x09; the saved
  // address is returnAddress + 1 because the one-byte NOP there ran first.
  EXPECT_EQ(model.Read(MemorySpace::Idata, 0x09), (returnAddress + 1) >> 8);
  EXPECT_EQ(model.Read(MemorySpace::Idata, 0x08), (returnAddress + 1) & 0xFF)
      << "the NOP after RETI ran first";
}

// INT0 level-triggered from the P3.2 latch: the handler raises the pin again, which clears IE0,
// so the handler runs once. An edge-triggered INT0 runs once per falling edge.
class ExternalInterruptTest : public InterruptTest {
 protected:
  void LoadInt0Program(bool edgeTriggered) {
    LoadCode(0x0000, {op::kLjmp, 0x00, kMain});
    // The INT0 vector at 0x0003 counts in R7, drives P3.2 high again and returns.
    LoadCode(0x0003, {op::kIncR7, op::kSetbBit, bit::kInt0, op::kReti});
    // Setting IT0 selects edge triggering and clearing it selects level; CLR INT0 pulls the pin
    // low to request the interrupt, and the NOPs give the handler time to run before BPT.
    LoadCode(kMain, {edgeTriggered ? op::kSetbBit : op::kClrBit, bit::kIt0, op::kSetbBit, bit::kEx0,
                     op::kSetbBit, bit::kEa, op::kClrBit, bit::kInt0, op::kNop, op::kNop, op::kNop,
                     op::kNop, op::kNop, op::kNop, op::kNop, op::kNop, op::kBpt});
  }
};

TEST_F(ExternalInterruptTest, LevelTriggeredFlagFollowsThePin) {
  LoadInt0Program(false);
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x07), 1);
  // 0x88 is TCON, and bit 1 of it is IE0.
  EXPECT_EQ(model.ReadSfr(0x88) & 0x02, 0) << "IE0 dropped with the pin";
}

TEST_F(ExternalInterruptTest, EdgeTriggeredFlagIsClearedWhenTheHandlerIsEntered) {
  LoadInt0Program(true);
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x07), 1);
  EXPECT_EQ(model.ReadSfr(0x88) & 0x02, 0);
}

}  // namespace
}  // namespace vardek::sim
