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

constexpr std::uint16_t kTimer0Vector = 0x000B;
constexpr std::uint16_t kTimer1Vector = 0x001B;
constexpr std::uint16_t kMain = 0x0030;

class InterruptTest : public ModelTest {
 protected:
  // Both timer handlers count in R7 and return; main raises TF0 and TF1 with interrupts off, then
  // sets EA and idles.
  void loadTwoTimerHandlers(std::uint8_t priorities) {
    loadCode(0x0000, {op::kLjmp, 0x00, kMain});
    loadCode(kTimer0Vector, {op::kIncR7, op::kReti});
    loadCode(kTimer1Vector, {op::kIncR7, op::kReti});
    loadCode(kMain, {op::kMovDirectImmediate, 0xB8, priorities,  // IP
                     op::kSetbBit, bit::kEt0, op::kSetbBit, bit::kEt1, op::kSetbBit, bit::kTf0,
                     op::kSetbBit, bit::kTf1, op::kSetbBit, bit::kEa, op::kNop, op::kNop, op::kNop,
                     op::kNop, op::kSjmp, op::kToSelf});
  }
};

struct PriorityCase {
  const char* name;
  std::uint8_t ip;
  std::vector<std::uint16_t> order;
};

void PrintTo(const PriorityCase& value, std::ostream* out) { *out << value.name; }

class SimultaneousRequestTest : public InterruptTest,
                                public testing::WithParamInterface<PriorityCase> {};

TEST_P(SimultaneousRequestTest, HigherLevelFirstThenPollingOrderAndNoNesting) {
  loadTwoTimerHandlers(GetParam().ip);
  std::uint8_t deepestStack = 0;
  std::vector<std::uint16_t> entered;
  for (int i = 0; i < 20; ++i) {
    model.step();
    if (model.pc() == kTimer0Vector || model.pc() == kTimer1Vector) entered.push_back(model.pc());
    deepestStack = std::max(deepestStack, model.readSfr(0x81));
  }
  EXPECT_EQ(entered, GetParam().order);
  EXPECT_EQ(deepestStack, 0x09) << "the second request waited for the first handler's RETI";
  EXPECT_EQ(model.read(MemorySpace::Data, 0x07), 2) << "both handlers ran once";
}

INSTANTIATE_TEST_SUITE_P(
    Priorities, SimultaneousRequestTest,
    testing::Values(PriorityCase{"BothLow", 0x00, {kTimer0Vector, kTimer1Vector}},
                    PriorityCase{"Timer1High", 0x08, {kTimer1Vector, kTimer0Vector}},
                    PriorityCase{"Timer0High", 0x02, {kTimer0Vector, kTimer1Vector}},
                    PriorityCase{"BothHigh", 0x0A, {kTimer0Vector, kTimer1Vector}}),
    [](const testing::TestParamInfo<PriorityCase>& info) { return std::string(info.param.name); });

TEST_F(InterruptTest, OneMainInstructionRunsBetweenRetiAndThePendingRequest) {
  loadTwoTimerHandlers(0x00);
  ASSERT_TRUE(stepUntil(kTimer0Vector));
  model.step();  // INC R7
  model.step();  // RETI
  const std::uint16_t returnAddress = model.pc();
  EXPECT_GE(returnAddress, kMain);
  model.step();
  EXPECT_EQ(model.pc(), kTimer1Vector);
  EXPECT_EQ(model.read(MemorySpace::Idata, 0x09), (returnAddress + 1) >> 8);
  EXPECT_EQ(model.read(MemorySpace::Idata, 0x08), (returnAddress + 1) & 0xFF)
      << "the NOP after RETI ran first";
}

// INT0 level-triggered from the P3.2 latch: the handler raises the pin again, which clears IE0,
// so the handler runs once. An edge-triggered INT0 runs once per falling edge.
class ExternalInterruptTest : public InterruptTest {
 protected:
  void loadInt0Program(bool edgeTriggered) {
    loadCode(0x0000, {op::kLjmp, 0x00, kMain});
    loadCode(0x0003, {op::kIncR7, op::kSetbBit, bit::kInt0, op::kReti});
    loadCode(kMain, {edgeTriggered ? op::kSetbBit : op::kClrBit, bit::kIt0, op::kSetbBit, bit::kEx0,
                     op::kSetbBit, bit::kEa, op::kClrBit, bit::kInt0, op::kNop, op::kNop, op::kNop,
                     op::kNop, op::kNop, op::kNop, op::kNop, op::kNop, op::kBpt});
  }
};

TEST_F(ExternalInterruptTest, LevelTriggeredFlagFollowsThePin) {
  loadInt0Program(false);
  ASSERT_EQ(model.run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.read(MemorySpace::Data, 0x07), 1);
  EXPECT_EQ(model.readSfr(0x88) & 0x02, 0) << "IE0 dropped with the pin";
}

TEST_F(ExternalInterruptTest, EdgeTriggeredFlagIsClearedWhenTheHandlerIsEntered) {
  loadInt0Program(true);
  ASSERT_EQ(model.run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.read(MemorySpace::Data, 0x07), 1);
  EXPECT_EQ(model.readSfr(0x88) & 0x02, 0);
}

}  // namespace
}  // namespace vardek::sim
