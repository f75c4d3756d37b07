// The debugger's view of the memories: direct versus indirect upper RAM, SFRs through the bus,
// external RAM and code.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/model/Sfr.h"
#include "tests/sim/ModelTest.h"

namespace vardek::sim {
namespace {

using MemorySpaceTest = ModelTest;

TEST_F(MemorySpaceTest, DirectUpperHalfIsSfrsAndIndirectUpperHalfIsRam) {
  // In Idata, 0x90 is upper RAM reached indirectly; in Data, 0x90 is the address of the SFR P1.
  model.Write(MemorySpace::Idata, 0x90, std::uint8_t{0x11});
  model.Write(MemorySpace::Data, 0x90, std::uint8_t{0x22});
  EXPECT_EQ(model.Read(MemorySpace::Idata, 0x90), 0x11);
  EXPECT_EQ(model.Read(MemorySpace::Data, 0x90), 0x22);
  // The Data write at 0x90 landed in P1, not in RAM.
  EXPECT_EQ(model.ReadSfr(sfr::kP1), 0x22);
}

TEST_F(MemorySpaceTest, LowerHalfIsTheSameRamBothWays) {
  model.Write(MemorySpace::Data, 0x45, std::uint8_t{0x5A});
  EXPECT_EQ(model.Read(MemorySpace::Idata, 0x45), 0x5A);
}

TEST_F(MemorySpaceTest, CoreSeesWhatTheDebuggerWrote) {
  // MOV A,0x90 (P1); MOV R0,#0x90; INC @R0; BPT
  LoadCode(0x0000, {op::kMovADirect, 0x90, op::kMovR0Immediate, 0x90, 0x06, op::kBpt});
  // The core reads P1 with a direct access and increments upper RAM through R0, so each access
  // should find its own value.
  model.WriteSfr(sfr::kP1, 0x3C);
  model.Write(MemorySpace::Idata, 0x90, std::uint8_t{0x41});
  ASSERT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.ReadSfr(sfr::kAcc), 0x3C);
  EXPECT_EQ(model.Read(MemorySpace::Idata, 0x90), 0x42);
  // INC @R0 changed only the RAM byte, so P1 is still 0x3C.
  EXPECT_EQ(model.ReadSfr(sfr::kP1), 0x3C);
}

TEST_F(MemorySpaceTest, PswReadsCarryTheParityOfAcc) {
  model.WriteSfr(sfr::kAcc, 0x07);
  model.WriteSfr(sfr::kPsw, 0x00);
  // 0x07 has three set bits, an odd count, so P (bit 0) reads 1 even though 0 was written; 0x03
  // has two, so P reads 0.
  EXPECT_EQ(model.ReadSfr(sfr::kPsw), 0x01);
  model.WriteSfr(sfr::kAcc, 0x03);
  EXPECT_EQ(model.ReadSfr(sfr::kPsw), 0x00);
}

TEST_F(MemorySpaceTest, BlockAccessWrapsWithinItsSpace) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // Three bytes from 0xFFFF land at 0xFFFF, 0x0000 and 0x0001; in Idata, from 0xFF they land at
  // 0xFF, 0x00 and 0x01.
  model.Write(MemorySpace::Xdata, 0xFFFF, bytes);
  EXPECT_EQ(model.Read(MemorySpace::Xdata, 0x0000), 2);
  model.Write(MemorySpace::Idata, 0xFF, bytes);
  EXPECT_EQ(model.Read(MemorySpace::Idata, 0x01), 3);
  std::array<std::uint8_t, 3> back{};
  // A block read wraps the same way, collecting 1, 2, 3 across the top of Xdata.
  model.Read(MemorySpace::Xdata, 0xFFFF, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 3>{1, 2, 3}));
}

TEST_F(MemorySpaceTest, CodeWritesOverwriteTheFlashAndDirectFlashProgrammingOnlyClearsBits) {
  model.Write(MemorySpace::Code, 0x0100, std::uint8_t{0x0F});
  // A debugger write to code replaces the byte outright, so 0x0F becomes 0xF0.
  model.Write(MemorySpace::Code, 0x0100, std::uint8_t{0xF0});
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x0100), 0xF0);
  model.Flash().Program(0x0100, std::vector<std::uint8_t>{0x3C});
  // Programming only clears bits: 0xF0 AND 0x3C gives 0x30.
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x0100), 0x30);
  model.Flash().EraseChip();
  // A chip erase sets every byte back to 0xFF.
  EXPECT_EQ(model.Read(MemorySpace::Code, 0x0100), 0xFF);
}

TEST_F(MemorySpaceTest, LoadProgramPlacesEveryChunkAndReportsBadImages) {
  // LJMP 0x0100 at address 0 and a BPT at 0x0100; the PC ends one past the BPT, at 0x0101.
  const formats::HexImage image{{{0x0000, {0x02, 0x01, 0x00}}, {0x0100, {op::kBpt}}}};
  EXPECT_EQ(model.LoadProgram(image), "");
  EXPECT_EQ(model.Run(), StopReason::BreakInstruction);
  EXPECT_EQ(model.Pc(), 0x0101);
  // A failed read is passed through: LoadProgram returns its error text.
  EXPECT_EQ(model.LoadProgram(formats::HexRead{"line 1: checksum mismatch"}),
            "line 1: checksum mismatch");
}

}  // namespace
}  // namespace vardek::sim
