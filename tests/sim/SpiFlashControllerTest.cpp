// The flash controller as the debugger reaches it (SFR reads and writes through the model) and
// as a program on the chip does (the core's own SFR accesses).
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/model/Sfr.h"
#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

// Writing this to SPIFCTRL starts a transfer of the command held in SPIFCMD.
constexpr std::uint8_t kStart = SpiFlashController::kRequest;
constexpr std::uint8_t kDoneBit = SpiFlashController::kDone;
// Caps the polling loops in the helpers, so a transfer or flash that never finishes ends the loop
// with this value instead of hanging.
constexpr unsigned kPollLimit = 1000;

// The driver's side of the controller: one SFR access at a time.
class SpiFlashControllerTest : public ModelTest {
 protected:
  // Starts a transfer of `command`; returns the number of SPIFCTRL reads until bit 3 read 1, or
  // kPollLimit when it never did.
  unsigned Transfer(std::uint8_t command) {
    // The command must be in SPIFCMD before the start bit is written.
    model.WriteSfr(sfr::kSpifCmd, command);
    model.WriteSfr(sfr::kSpifCtrl, kStart);
    // Reads are counted from 1. A done bit that is up on the first read returns 1, and a
    // transferDoneDelayReads of d returns d + 1.
    for (unsigned reads = 1; reads <= kPollLimit; ++reads) {
      if (model.ReadSfr(sfr::kSpifCtrl) & kDoneBit) return reads;
    }
    return kPollLimit;
  }

  std::uint8_t ReadStatus() {
    // The status byte is taken from SPIFRDATA after the read-status transfer. The poll count from
    // Transfer is ignored here.
    Transfer(SpiFlash::kReadStatus);
    return model.ReadSfr(sfr::kSpifRData);
  }

  // Status reads until the flash is no longer busy, the ready one included.
  unsigned StatusReadsUntilReady() {
    // The count includes the read that shows not busy. A flash that is ready at once gives 1, and
    // one that is busy for 60 reads gives 61.
    for (unsigned reads = 1; reads <= kPollLimit; ++reads) {
      if (!(ReadStatus() & SpiFlash::kBusy)) return reads;
    }
    return kPollLimit;
  }

  void SetAddress(std::uint32_t address) {
    // The 24-bit flash address is split low, middle and high over three SFRs. For example,
    // 0x012345 goes out as 0x45, 0x23, 0x01.
    model.WriteSfr(sfr::kSpifAdrL, static_cast<std::uint8_t>(address));
    model.WriteSfr(sfr::kSpifAdrM, static_cast<std::uint8_t>(address >> 8));
    model.WriteSfr(sfr::kSpifAdrH, static_cast<std::uint8_t>(address >> 16));
  }

  void ProgramByte(std::uint32_t address, std::uint8_t value) {
    // Page program needs the write-enable latch first. Checking status here makes a latch that did
    // not set fail at once rather than as a wrong byte later.
    Transfer(SpiFlash::kWriteEnable);
    ASSERT_EQ(ReadStatus() & SpiFlash::kWriteEnabled, SpiFlash::kWriteEnabled);
    model.WriteSfr(sfr::kSpifCmd, SpiFlash::kPageProgram);
    SetAddress(address);
    model.WriteSfr(sfr::kSpifWData, value);
    // The data byte is already in SPIFWDATA when the transfer starts.
    model.WriteSfr(sfr::kSpifCtrl, kStart);
    // Expects done on the very first read, which holds only when no done delay is configured.
    ASSERT_NE(model.ReadSfr(sfr::kSpifCtrl) & kDoneBit, 0);
  }
};

TEST_F(SpiFlashControllerTest, RegistersReadBack) {
  SetAddress(0x012345);
  model.WriteSfr(sfr::kSpifWData, 0x5A);
  model.WriteSfr(sfr::kSpifCmd, 0x06);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifAdrL), 0x45);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifAdrM), 0x23);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifAdrH), 0x01);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifWData), 0x5A);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifCmd), 0x06);
}

// The flash drops the address bits above 0xFFFF, so 0x012345 reaches code memory at 0x2345. With
// no busy time configured, the first status read already shows ready.
TEST_F(SpiFlashControllerTest, WriteFlashSequenceProgramsTheByteTheCoreThenFetches) {
  ProgramByte(0x012345, 0xA5);
  EXPECT_EQ(StatusReadsUntilReady(), 1u);
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x2345), 0xA5);
  EXPECT_EQ(ReadStatus() & SpiFlash::kWriteEnabled, 0) << "write enable ends with the program";
}

TEST_F(SpiFlashControllerTest, ReadCommandReturnsTheFlashByteInSpifrdata) {
  model.Write(MemorySpace::Code, 0x0777, std::uint8_t{0x3C});
  model.WriteSfr(sfr::kSpifCmd, SpiFlash::kRead);
  SetAddress(0x0777);
  model.WriteSfr(sfr::kSpifCtrl, kStart);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifRData), 0x3C);
}

TEST_F(SpiFlashControllerTest, ChipEraseBusyForSixtyStatusReadsIsReadyOnTheSixtyFirst) {
  // The designated initializer sets one field of the behaviour and value-initializes the rest.
  model.SetFlashBehaviour({.eraseBusyStatusReads = 60});
  // Programming 0x00 at 0x0010 first gives the erase something visible to undo.
  ProgramByte(0x0010, 0x00);
  ASSERT_EQ(StatusReadsUntilReady(), 1u);
  Transfer(SpiFlash::kWriteEnable);
  Transfer(SpiFlash::kChipErase);
  // Sixty busy reads, plus the read that shows ready.
  EXPECT_EQ(StatusReadsUntilReady(), 61u);
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x0010), 0xFF);
}

TEST_F(SpiFlashControllerTest, ProgramBusyCountsStatusReads) {
  model.SetFlashBehaviour({.programBusyStatusReads = 7});
  ProgramByte(0x0020, 0x81);
  // Seven busy reads, plus the read that shows ready.
  EXPECT_EQ(StatusReadsUntilReady(), 8u);
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x0020), 0x81);
}

TEST_F(SpiFlashControllerTest, ProgramWithoutWriteEnableLeavesTheFlashAlone) {
  model.WriteSfr(sfr::kSpifCmd, SpiFlash::kPageProgram);
  SetAddress(0x0030);
  model.WriteSfr(sfr::kSpifWData, 0x00);
  model.WriteSfr(sfr::kSpifCtrl, kStart);
  // Without the latch, the program never starts, so the flash is not busy either.
  EXPECT_EQ(StatusReadsUntilReady(), 1u);
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x0030), 0xFF);
}

TEST_F(SpiFlashControllerTest, WriteEnableThatNeverLatchesNeverShowsStatusBit1) {
  model.SetFlashBehaviour({.writeEnableNeverLatches = true});
  for (int attempt = 0; attempt < 101; ++attempt) {
    Transfer(SpiFlash::kWriteEnable);
    ASSERT_EQ(ReadStatus() & SpiFlash::kWriteEnabled, 0) << "attempt " << attempt + 1;
  }
}

class DoneDelayTest : public SpiFlashControllerTest,
                      public testing::WithParamInterface<unsigned> {};

TEST_P(DoneDelayTest, DoneBitRisesAfterTheConfiguredSpifctrlReads) {
  const unsigned delay = GetParam();
  model.SetFlashBehaviour({.transferDoneDelayReads = delay});
  // Write enable and read status each take delay + 1 SPIFCTRL reads, e.g. 6 for a delay of 5. The
  // status then shows the latch the first transfer set.
  EXPECT_EQ(Transfer(SpiFlash::kWriteEnable), delay + 1);
  EXPECT_EQ(Transfer(SpiFlash::kReadStatus), delay + 1);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifRData), SpiFlash::kWriteEnabled);
  EXPECT_NE(model.ReadSfr(sfr::kSpifCtrl) & kDoneBit, 0) << "done stays up until the next transfer";
}

// A delay of 0 checks the undelayed path, and 100 is a long delay that still stays inside
// kPollLimit.
INSTANTIATE_TEST_SUITE_P(Delays, DoneDelayTest, testing::Values(0u, 1u, 5u, 100u));

TEST_F(SpiFlashControllerTest, DoneBitThatNeverRises) {
  model.SetFlashBehaviour({.transferNeverDone = true});
  // With the done bit never rising, Transfer uses up every poll and returns kPollLimit.
  EXPECT_EQ(Transfer(SpiFlash::kWriteEnable), kPollLimit);
  EXPECT_EQ(model.ReadSfr(sfr::kSpifCtrl) & kDoneBit, 0);
}

// A program on the chip drives the controller itself: write enable, then program 0x3C at 0x1000,
// polling SPIFCTRL bit 3 after each transfer, then BPT.
class ControllerFromCoreTest : public ModelTest {
 protected:
  void SetUp() override {
    // Each JNB offset of 0xFB (-5) jumps back over the five bytes of MOV A,direct and JNB. Each
    // poll is therefore two instructions that copy SPIFCTRL into A and test ACC bit 3, the done
    // bit.
    LoadCode(0x0000, {
                         op::kMovDirectImmediate,
                         sfr::kSpifCmd,
                         SpiFlash::kWriteEnable,
                         op::kMovDirectImmediate,
                         sfr::kSpifCtrl,
                         kStart,
                         op::kMovADirect,
                         sfr::kSpifCtrl,  // 0x0006
                         op::kJnb,
                         bit::kAcc3,
                         0xFB,  // back to 0x0006
                         op::kMovDirectImmediate,
                         sfr::kSpifCmd,
                         SpiFlash::kPageProgram,
                         op::kMovDirectImmediate,
                         sfr::kSpifAdrL,
                         0x00,
                         op::kMovDirectImmediate,
                         sfr::kSpifAdrM,
                         0x10,
                         op::kMovDirectImmediate,
                         sfr::kSpifAdrH,
                         0x00,
                         op::kMovDirectImmediate,
                         sfr::kSpifWData,
                         0x3C,
                         op::kMovDirectImmediate,
                         sfr::kSpifCtrl,
                         kStart,
                         op::kMovADirect,
                         sfr::kSpifCtrl,  // 0x001D
                         op::kJnb,
                         bit::kAcc3,
                         0xFB,      // back to 0x001D
                         op::kBpt,  // 0x0022
                     });
  }
};

TEST_F(ControllerFromCoreTest, ProgramsItsOwnFlash) {
  EXPECT_EQ(model.Run(), StopReason::BreakInstruction);
  // BPT at 0x0022 counts as executed, so PC stops one past it.
  EXPECT_EQ(model.Pc(), 0x0023);
  // AdrL 0x00, AdrM 0x10 and AdrH 0x00 form the address 0x001000.
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x1000), 0x3C);
}

TEST_F(ControllerFromCoreTest, PollsLongerWhenTheDoneBitIsDelayed) {
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  const std::uint64_t undelayed = model.InstructionsExecuted();
  // Reset keeps memory, so the same program runs again. The byte at 0x1000 already holds 0x3C, and
  // programming 0x3C over it leaves it unchanged.
  model.Reset();
  model.SetFlashBehaviour({.transferDoneDelayReads = 3});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  // Three more reads for each of the two transfers, at two instructions per poll, make 12 more
  // instructions than the undelayed run.
  EXPECT_EQ(model.InstructionsExecuted(), undelayed + 2 * 3 * 2)
      << "two transfers, three more polls of two instructions";
}

}  // namespace
}  // namespace vardek::sim
