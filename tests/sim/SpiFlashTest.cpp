// The SPI NOR flash model on its own: the command set, write enable, busy time, bit-clearing
// programming, and the emulator's direct path.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <memory>
#include <vector>

#include "sim/model/SpiFlash.h"

namespace vardek::sim {
namespace {

// Serves as Transfer's data argument for commands that carry no data.
constexpr std::uint8_t kNoData = 0;

// Each helper is one Transfer of command, address and data, and returns the byte the flash sends
// back.
class SpiFlashTest : public testing::Test {
 protected:
  std::uint8_t ReadStatus() { return flash->Transfer(SpiFlash::kReadStatus, 0, kNoData); }
  void WriteEnable() { flash->Transfer(SpiFlash::kWriteEnable, 0, kNoData); }
  void Program(std::uint32_t address, std::uint8_t value) {
    flash->Transfer(SpiFlash::kPageProgram, address, value);
  }
  std::uint8_t ReadByte(std::uint32_t address) {
    return flash->Transfer(SpiFlash::kRead, address, kNoData);
  }

  // Held by pointer so a test can swap in a fresh flash partway through.
  std::unique_ptr<SpiFlash> flash = std::make_unique<SpiFlash>();
};

// An erased flash reads 0xFF at both ends of its range, and its status is 0: not busy and not
// write-enabled.
TEST_F(SpiFlashTest, StartsErased) {
  EXPECT_EQ(ReadByte(0x0000), 0xFF);
  EXPECT_EQ(ReadByte(0xFFFF), 0xFF);
  EXPECT_EQ(ReadStatus(), 0x00);
}

TEST_F(SpiFlashTest, UnprogrammableByteStaysErasedOnEveryWritePathWhileItsNeighboursTakeTheirs) {
  flash->SetUnprogrammableByte(0x0123);
  WriteEnable();
  Program(0x0123, 0x12);
  WriteEnable();
  Program(0x0124, 0x34);
  const std::array<std::uint8_t, 3> direct{0x56, 0x78, 0x9A};
  flash->Program(0x0122, direct);
  EXPECT_EQ(ReadByte(0x0122), 0x56);
  EXPECT_EQ(ReadByte(0x0123), 0xFF);
  // 0x0124 took 0x34 by command and then 0x9A by the direct path. Programming only clears bits, so
  // it ends as 0x34 & 0x9A = 0x10.
  EXPECT_EQ(ReadByte(0x0124), 0x34 & 0x9A);
  const std::array<std::uint8_t, 2> image{0x11, 0x22};
  // Load writes the image outright instead of clearing bits, so 0x0122 becomes 0x11 rather than
  // 0x56 & 0x11. The unprogrammable byte still stays 0xFF.
  flash->Load(0x0122, image);
  EXPECT_EQ(ReadByte(0x0122), 0x11);
  EXPECT_EQ(ReadByte(0x0123), 0xFF);
}

TEST_F(SpiFlashTest, WriteEnableSetsStatusBit1AndWriteDisableClearsIt) {
  WriteEnable();
  EXPECT_EQ(ReadStatus(), SpiFlash::kWriteEnabled);
  flash->Transfer(SpiFlash::kWriteDisable, 0, kNoData);
  EXPECT_EQ(ReadStatus(), 0x00);
}

TEST_F(SpiFlashTest, ProgramWithoutWriteEnableChangesNothing) {
  Program(0x0100, 0x12);
  EXPECT_EQ(ReadByte(0x0100), 0xFF);
}

TEST_F(SpiFlashTest, ProgramOnlyClearsBitsAndEachNeedsItsOwnWriteEnable) {
  WriteEnable();
  Program(0x0200, 0xF0);
  EXPECT_EQ(ReadStatus(), 0x00) << "the write-enable latch clears when the program completes";
  // The latch cleared when the first program completed, so this program is ignored.
  Program(0x0200, 0x00);
  EXPECT_EQ(ReadByte(0x0200), 0xF0) << "second program had no write enable";
  WriteEnable();
  Program(0x0200, 0x3F);
  // 0xF0 followed by 0x3F leaves 0xF0 & 0x3F = 0x30.
  EXPECT_EQ(ReadByte(0x0200), 0x30);
  WriteEnable();
  Program(0x0200, 0xFF);
  EXPECT_EQ(ReadByte(0x0200), 0x30) << "programming cannot set bits";
}

TEST_F(SpiFlashTest, ChipEraseNeedsWriteEnableAndRestoresEveryByte) {
  WriteEnable();
  Program(0x1234, 0x00);
  // An erase without the latch is ignored.
  flash->Transfer(SpiFlash::kChipErase, 0, kNoData);
  EXPECT_EQ(ReadByte(0x1234), 0x00) << "erase without write enable";
  WriteEnable();
  flash->Transfer(SpiFlash::kChipErase, 0, kNoData);
  EXPECT_EQ(ReadByte(0x1234), 0xFF);
  EXPECT_EQ(ReadStatus(), 0x00);
}

TEST_F(SpiFlashTest, AddressesWrapAtTheFlashSize) {
  WriteEnable();
  // Address bits above the flash size are dropped, so 0x012345 lands at 0x2345, the same byte that
  // data() shows.
  Program(0x012345, 0xA5);
  EXPECT_EQ(ReadByte(0x2345), 0xA5);
  EXPECT_EQ(flash->data()[0x2345], 0xA5);
}

struct BusyCase {
  std::uint8_t command;
  unsigned busyReads;
};

// Prints the command as a number, since a uint8_t on its own would print as a character.
void PrintTo(const BusyCase& value, std::ostream* out) {
  *out << "command " << int{value.command} << ", " << value.busyReads << " busy reads";
}

class SpiFlashBusyTest : public SpiFlashTest, public testing::WithParamInterface<BusyCase> {};

TEST_P(SpiFlashBusyTest, StaysBusyForTheConfiguredStatusReadsThenDropsWriteEnable) {
  const BusyCase& busy = GetParam();
  // Both busy counts take the same value, so one case list covers both erase and program.
  flash->SetEraseBusyReads(busy.busyReads);
  flash->SetProgramBusyReads(busy.busyReads);
  WriteEnable();
  flash->Transfer(busy.command, 0x0040, 0x5A);
  for (unsigned read = 0; read < busy.busyReads; ++read) {
    // While busy, status shows both the busy bit and the write-enable latch. The latch drops only
    // when the operation completes.
    ASSERT_EQ(ReadStatus(), SpiFlash::kBusy | SpiFlash::kWriteEnabled)
        << "status read " << read + 1;
  }
  // The read after the last busy one shows ready with the latch cleared. With 0 busy reads, that
  // is the first read.
  EXPECT_EQ(ReadStatus(), 0x00);
}

INSTANTIATE_TEST_SUITE_P(
    EraseAndProgram, SpiFlashBusyTest,
    testing::Values(BusyCase{SpiFlash::kChipErase, 0}, BusyCase{SpiFlash::kChipErase, 1},
                    BusyCase{SpiFlash::kChipErase, 60}, BusyCase{SpiFlash::kPageProgram, 0},
                    BusyCase{SpiFlash::kPageProgram, 3}, BusyCase{SpiFlash::kPageProgram, 499}));

TEST_F(SpiFlashTest, IgnoresEverythingButReadStatusWhileBusy) {
  for (const std::uint8_t command : {SpiFlash::kChipErase, SpiFlash::kPageProgram}) {
    SCOPED_TRACE(testing::Message() << "command " << int{command});
    // A fresh flash for each command keeps the first round's state out of the second.
    flash = std::make_unique<SpiFlash>();
    flash->SetEraseBusyReads(2);
    flash->SetProgramBusyReads(2);
    WriteEnable();
    flash->Transfer(command, 0x0040, 0x5A);
    // Remembered so the program sent while busy can be seen to change nothing.
    const std::uint8_t before = flash->data()[0x0041];
    EXPECT_EQ(ReadByte(0x0040), 0xFF) << "a busy flash sends nothing back";
    WriteEnable();
    Program(0x0041, 0x00);
    EXPECT_EQ(flash->data()[0x0041], before);
    EXPECT_EQ(ReadStatus(), SpiFlash::kBusy | SpiFlash::kWriteEnabled);
    EXPECT_EQ(ReadStatus(), SpiFlash::kBusy | SpiFlash::kWriteEnabled);
    // The two busy reads are used up, and the latch is 0. The write enable sent while busy
    // therefore never took effect.
    EXPECT_EQ(ReadStatus(), 0x00) << "the write enable sent while busy was ignored";
  }
}

TEST_F(SpiFlashTest, WriteEnableThatNeverLatchesBlocksEraseAndProgram) {
  flash->SetWriteEnableNeverLatches(true);
  for (int attempt = 0; attempt < 101; ++attempt) {
    WriteEnable();
    ASSERT_EQ(ReadStatus() & SpiFlash::kWriteEnabled, 0);
  }
  // With the latch never set, the program is refused and the erased byte stays 0xFF.
  Program(0x0000, 0x00);
  EXPECT_EQ(ReadByte(0x0000), 0xFF);
}

TEST_F(SpiFlashTest, DirectPathNeedsNoWriteEnableAndIsNeverBusy) {
  flash->SetProgramBusyReads(100);
  flash->SetEraseBusyReads(100);
  const std::vector<std::uint8_t> bytes{0x12, 0x34, 0xFF};
  // The direct path ignores both the latch and the busy time. The three-byte block fills 0xFFFF,
  // 0x0000 and 0x0001.
  flash->Program(0xFFFF, bytes);  // wraps to 0x0000
  std::array<std::uint8_t, 3> back{};
  // Read wraps the same way, so the block reads back whole.
  flash->Read(0xFFFF, back);
  EXPECT_EQ(back, (std::array<std::uint8_t, 3>{0x12, 0x34, 0xFF}));
  flash->Program(0xFFFF, std::vector<std::uint8_t>{0xF0});
  // The byte held 0x12, and 0x12 & 0xF0 = 0x10.
  EXPECT_EQ(flash->data()[0xFFFF], 0x10) << "programming clears bits only";
  flash->Load(0xFFFF, std::vector<std::uint8_t>{0xEE});
  EXPECT_EQ(flash->data()[0xFFFF], 0xEE) << "a load overwrites";
  // None of the direct calls left the flash busy or write-enabled.
  EXPECT_EQ(ReadStatus(), 0x00);
  // EraseChip needs no write enable either.
  flash->EraseChip();
  EXPECT_EQ(flash->data()[0x0000], 0xFF);
  EXPECT_EQ(flash->data()[0xFFFF], 0xFF);
}

}  // namespace
}  // namespace vardek::sim
