// Timer counting in each mode, machine cycle by machine cycle, on a program of NOPs.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>

#include "sim/model/Sfr.h"
#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

class TimerTest : public ModelTest {
 protected:
  void SetUp() override {
    for (std::uint16_t address = 0; address < 0x100; ++address) LoadCode(address, {op::kNop});
  }
  void RunCycles(std::uint64_t cycles) {
    // ASSERT_EQ here marks a fatal failure and leaves this helper when the run stops for any
    // reason other than reaching its limit. Every address from 0x00 to 0xFF holds a NOP, as SetUp
    // loads them, so the count passed is taken as the number of machine cycles the timers see.
    ASSERT_EQ(model.Run({cycles}), StopReason::InstructionLimit);
  }
};

// One row of the mode table: TMOD and TCON values to write, starting counter bytes, how many
// cycles to run, and the counter bytes and overflow flags expected afterwards.
struct ModeCase {
  const char* name;
  std::uint8_t tmod;
  std::uint8_t tcon;  // run bits
  std::uint8_t th0, tl0, th1, tl1;
  unsigned cycles;
  std::uint8_t expectedTh0, expectedTl0, expectedTh1, expectedTl1;
  std::uint8_t expectedFlags;  // TF1 | TF0
};

// Lets gtest print a failing case by its name alone instead of dumping the raw struct bytes.
void PrintTo(const ModeCase& value, std::ostream* out) { *out << value.name; }

class TimerModeTest : public TimerTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(TimerModeTest, CountsAndOverflows) {
  const ModeCase& mode = GetParam();
  model.WriteSfr(sfr::kTmod, mode.tmod);
  model.WriteSfr(sfr::kTh0, mode.th0);
  model.WriteSfr(sfr::kTl0, mode.tl0);
  model.WriteSfr(sfr::kTh1, mode.th1);
  model.WriteSfr(sfr::kTl1, mode.tl1);
  model.WriteSfr(sfr::kTcon, mode.tcon);
  RunCycles(mode.cycles);
  EXPECT_EQ(model.ReadSfr(sfr::kTh0), mode.expectedTh0);
  EXPECT_EQ(model.ReadSfr(sfr::kTl0), mode.expectedTl0);
  EXPECT_EQ(model.ReadSfr(sfr::kTh1), mode.expectedTh1);
  EXPECT_EQ(model.ReadSfr(sfr::kTl1), mode.expectedTl1);
  // TCON also holds the TR bits the case wrote, so it is masked down to TF0 and TF1 before
  // comparing.
  EXPECT_EQ(model.ReadSfr(sfr::kTcon) & (sfr::tcon::kTf0 | sfr::tcon::kTf1), mode.expectedFlags);
}

// Short aliases so each table row fits on one or two lines.
constexpr std::uint8_t kTr0 = sfr::tcon::kTr0;
constexpr std::uint8_t kTr1 = sfr::tcon::kTr1;
constexpr std::uint8_t kTf0 = sfr::tcon::kTf0;
constexpr std::uint8_t kTf1 = sfr::tcon::kTf1;

// Worked rows. In mode 0, TL0 0x1E goes to 0x1F, carries into TH0 0x13 at 0x00, then reaches 0x01.
// In mode 1, 0xFFFE goes to 0xFFFF, then 0x0000 (setting TF0), then 0x0001. In mode 2, TL0 0xFE
// goes to 0xFF, is reloaded from TH0 0x80 on overflow, then reaches 0x81. In mode 3, TL0 and TH0
// count separately: TH0 0xFE goes to 0xFF, then 0x00 with TF1, and only when TR1 is set. Timer 1
// 0xFFFE, with timer 0 split, reaches 0x0001 in three cycles.
INSTANTIATE_TEST_SUITE_P(
    Modes, TimerModeTest,
    testing::Values(
        ModeCase{"Mode0Carries5BitsIntoTh", 0x00, kTr0, 0x12, 0x1E, 0, 0, 3, 0x13, 0x01, 0, 0, 0},
        ModeCase{"Mode0Overflows", 0x00, kTr0, 0xFF, 0x1F, 0, 0, 2, 0x00, 0x01, 0, 0, kTf0},
        ModeCase{"Mode1Carries", 0x01, kTr0, 0x12, 0xFF, 0, 0, 2, 0x13, 0x01, 0, 0, 0},
        ModeCase{"Mode1Overflows", 0x01, kTr0, 0xFF, 0xFE, 0, 0, 3, 0x00, 0x01, 0, 0, kTf0},
        ModeCase{"Mode2Reloads", 0x02, kTr0, 0x80, 0xFE, 0, 0, 3, 0x80, 0x81, 0, 0, kTf0},
        ModeCase{"Timer1Mode1", 0x10, kTr1, 0, 0, 0xFF, 0xFD, 4, 0, 0, 0x00, 0x01, kTf1},
        ModeCase{"StoppedTimersHold", 0x11, 0, 0x12, 0x34, 0x56, 0x78, 10, 0x12, 0x34, 0x56, 0x78,
                 0},
        ModeCase{"Timer1Mode3Holds", 0x30, kTr1, 0, 0, 0x56, 0x78, 10, 0, 0, 0x56, 0x78, 0},
        // Mode 3: TL0 counts under TR0 and sets TF0; TH0 counts under TR1 and sets TF1.
        ModeCase{"Mode3SplitsTimer0", 0x33, kTr0 | kTr1, 0xFE, 0xFF, 0x56, 0x78, 2, 0x00, 0x01,
                 0x56, 0x78, kTf0 | kTf1},
        ModeCase{"Mode3Th0NeedsTr1", 0x33, kTr0, 0xFE, 0xFF, 0, 0, 2, 0xFE, 0x01, 0, 0, kTf0},
        // With timer 0 in mode 3, timer 1 (not in mode 3) runs without TR1 and raises no flag.
        ModeCase{"Timer1FreeWhileTimer0Split", 0x13, 0, 0, 0, 0xFF, 0xFE, 3, 0, 0, 0x00, 0x01, 0}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// TMOD 0x09 sets GATE with mode 1 for timer 0. TL0 reaches 4 at first, so INT0 reads high before
// the P3 write. Pulling INT0 low then freezes TL0 at 4 through four more cycles, even though TR0
// stays set.
TEST_F(TimerTest, GateStopsTheTimerWhileIntPinIsLow) {
  model.WriteSfr(sfr::kTmod, 0x09);  // timer 0 mode 1, gated
  model.WriteSfr(sfr::kTcon, sfr::tcon::kTr0);
  RunCycles(4);
  EXPECT_EQ(model.ReadSfr(sfr::kTl0), 4);
  model.WriteSfr(sfr::kP3, static_cast<std::uint8_t>(0xFF & ~sfr::p3::kInt0));
  RunCycles(4);
  EXPECT_EQ(model.ReadSfr(sfr::kTl0), 4);
}

// The C/T bit in TMOD 0x05 makes timer 0 count pin events, not cycles. TL0 rises from 0 to 3
// without running any cycles, so the edges are counted as P3 is written.
TEST_F(TimerTest, CounterModeCountsFallingEdgesOfT0) {
  model.WriteSfr(sfr::kTmod, 0x05);  // timer 0 mode 1, counter
  model.WriteSfr(sfr::kTcon, sfr::tcon::kTr0);
  RunCycles(10);
  EXPECT_EQ(model.ReadSfr(sfr::kTl0), 0) << "cycles do not count";
  for (int edge = 0; edge < 3; ++edge) {
    // Each pass drives T0 low, then back high; the high-to-low step is the counted edge, three
    // passes giving TL0 = 3.
    model.WriteSfr(sfr::kP3, static_cast<std::uint8_t>(0xFF & ~sfr::p3::kT0));
    model.WriteSfr(sfr::kP3, 0xFF);
  }
  EXPECT_EQ(model.ReadSfr(sfr::kTl0), 3);
}

}  // namespace
}  // namespace vardek::sim
