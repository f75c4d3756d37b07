// Core behaviour the reference check cannot pin down: s51 keeps a P bit written into PSW, where
// the chip derives P from ACC at all times; and the register bank that PSW selects.
#include <gtest/gtest.h>

#include "sim/model/Sfr.h"
#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

using Core8051Test = ModelTest;

TEST_F(Core8051Test, ParityFollowsAccEvenRightAfterAPswWrite) {
  // MOV A,#0x01; MOV PSW,#0x00; MOV 0x30,PSW; BPT
  LoadCode(0x0000, {op::kMovAImmediate, 0x01, op::kMovDirectImmediate, sfr::kPsw, 0x00, 0x85,
                    sfr::kPsw, 0x30, op::kBpt});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x30), 0x01);
}

TEST_F(Core8051Test, PswSelectsTheRegisterBank) {
  for (std::uint8_t bank = 0; bank < 4; ++bank) {
    model.Reset();
    // MOV PSW,#bank<<3; MOV R0,#0x55; BPT
    LoadCode(0x0000, {op::kMovDirectImmediate, sfr::kPsw, static_cast<std::uint8_t>(bank << 3),
                      op::kMovR0Immediate, 0x55, op::kBpt});
    model.Write(MemorySpace::Idata, 0, std::vector<std::uint8_t>(32, 0));
    ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
    for (std::uint8_t other = 0; other < 4; ++other) {
      EXPECT_EQ(model.Read(MemorySpace::Idata, other * 8u), other == bank ? 0x55 : 0x00)
          << "bank " << int{bank};
    }
  }
}

}  // namespace
}  // namespace vardek::sim
