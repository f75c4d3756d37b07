// The flash: the on-chip SPI controller reached through SFR commands, and the emulator's own
// flash read and erase.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/model/Sfr.h"
#include "sim/model/SpiFlash.h"
#include "sim/model/SpiFlashController.h"

namespace vardek::sim::test {
namespace {

class FlashTest : public EmulatorTest {
 protected:
  void writeRegister(std::uint8_t address, std::uint8_t value) const {
    ASSERT_TRUE(client().write(emucmd::kWriteSfr, address, Bytes{value}).succeeded());
  }
  std::uint8_t readRegister(std::uint8_t address) const {
    const auto answer = client().exchange(emucmd::kReadSfr, address, 1);
    EXPECT_TRUE(answer.succeeded());
    return answer.data.size() == 1 ? answer.data[0] : 0xEE;
  }
  bool transferDone() const {
    return (readRegister(sfr::kSpifCtrl) & SpiFlashController::kDone) != 0;
  }
  // One controller transfer; the count of SPIFCTRL reads that showed it not done yet.
  int transfer(std::uint8_t flashCommand) const {
    writeRegister(sfr::kSpifCmd, flashCommand);
    writeRegister(sfr::kSpifCtrl, SpiFlashController::kRequest);
    int notDone = 0;
    while (!transferDone() && notDone < 50) ++notDone;
    return notDone;
  }
  std::uint8_t flashStatus() const {
    transfer(SpiFlash::kReadStatus);
    return readRegister(sfr::kSpifRData);
  }
  void setFlash(const FlashBehaviour& behaviour) {
    withModel([&](TargetModel& model) { model.setFlashBehaviour(behaviour); });
  }
  void setUnprogrammableByte(std::optional<std::uint32_t> address) {
    withModel([&](TargetModel& model) { model.flash().setUnprogrammableByte(address); });
  }
};

TEST_F(FlashTest, ByteProgramThroughTheControllerRegistersLandsInCode) {
  transfer(SpiFlash::kWriteEnable);
  EXPECT_TRUE(flashStatus() & SpiFlash::kWriteEnabled);
  writeRegister(sfr::kSpifAdrL, 0x34);
  writeRegister(sfr::kSpifAdrM, 0x12);
  writeRegister(sfr::kSpifAdrH, 0x00);
  writeRegister(sfr::kSpifWData, 0xA5);
  transfer(SpiFlash::kPageProgram);
  EXPECT_EQ(flashStatus() & (SpiFlash::kBusy | SpiFlash::kWriteEnabled), 0);

  EXPECT_EQ(client().exchange(emucmd::kReadCode, 0xFF001234, 1).data, Bytes{0xA5});
  EXPECT_EQ(client().exchange(emucmd::kReadFlash, 0x1234, 1).data, Bytes{0xA5});
}

TEST_F(FlashTest, ProgramWithoutWriteEnableChangesNothing) {
  writeRegister(sfr::kSpifAdrL, 0x10);
  writeRegister(sfr::kSpifWData, 0x00);
  transfer(SpiFlash::kPageProgram);
  EXPECT_EQ(client().exchange(emucmd::kReadFlash, 0x10, 1).data, Bytes{SpiFlash::kErased});
}

TEST_F(FlashTest, DoneBitRisesAfterTheConfiguredNumberOfReads) {
  FlashBehaviour behaviour;
  behaviour.transferDoneDelayReads = 3;
  setFlash(behaviour);
  EXPECT_EQ(transfer(SpiFlash::kReadStatus), 3);
}

TEST_F(FlashTest, DoneBitThatNeverRisesIsSeenOnTheLine) {
  FlashBehaviour behaviour;
  behaviour.transferNeverDone = true;
  setFlash(behaviour);
  EXPECT_EQ(transfer(SpiFlash::kWriteEnable), 50);
}

TEST_F(FlashTest, ChipEraseReportsBusyForTheConfiguredStatusReads) {
  EXPECT_TRUE(client().write(emucmd::kWriteCode, 0xFF000000, Bytes{0x12, 0x34}).succeeded());
  FlashBehaviour behaviour;
  behaviour.eraseBusyStatusReads = 2;
  setFlash(behaviour);
  transfer(SpiFlash::kWriteEnable);
  transfer(SpiFlash::kChipErase);
  EXPECT_TRUE(flashStatus() & SpiFlash::kBusy);
  EXPECT_TRUE(flashStatus() & SpiFlash::kBusy);
  EXPECT_FALSE(flashStatus() & SpiFlash::kBusy);
  EXPECT_EQ(client().exchange(emucmd::kReadCode, 0xFF000000, 2).data, (Bytes{0xFF, 0xFF}));
}

TEST_F(FlashTest, WriteEnableThatNeverLatchesKeepsStatusBitOneClear) {
  FlashBehaviour behaviour;
  behaviour.writeEnableNeverLatches = true;
  setFlash(behaviour);
  transfer(SpiFlash::kWriteEnable);
  EXPECT_FALSE(flashStatus() & SpiFlash::kWriteEnabled);
}

TEST_F(FlashTest, EmulatorReadFlashReturnsTheImageAndEraseClearsIt) {
  const Bytes image{0x02, 0x00, 0x30, 0x75, 0x81, 0x07};
  ASSERT_TRUE(client().write(emucmd::kWriteCode, 0xFF000100, image).succeeded());
  EXPECT_EQ(client()
                .exchange(emucmd::kReadFlash, 0x000100, static_cast<std::uint16_t>(image.size()))
                .data,
            image);
  EXPECT_EQ(client().exchange(emucmd::kReadFlash, 0, 128).data.size(), 128u);

  EXPECT_TRUE(client().order(emucmd::kEraseFlash).succeeded());
  EXPECT_EQ(client()
                .exchange(emucmd::kReadFlash, 0x000100, static_cast<std::uint16_t>(image.size()))
                .data,
            Bytes(image.size(), SpiFlash::kErased));
  EXPECT_EQ(client().exchange(emucmd::kReadCode, 0xFF000100, 1).data, Bytes{SpiFlash::kErased});
}

TEST_F(FlashTest, AWornCellStaysErasedThroughACodeWrite) {
  setUnprogrammableByte(0x1235);
  ASSERT_TRUE(client().write(emucmd::kWriteCode, 0xFF001234, Bytes{0x11, 0x22, 0x33}).succeeded());
  EXPECT_EQ(client().exchange(emucmd::kReadFlash, 0x1234, 3).data,
            (Bytes{0x11, SpiFlash::kErased, 0x33}));
  setUnprogrammableByte(std::nullopt);
  ASSERT_TRUE(client().write(emucmd::kWriteCode, 0xFF001234, Bytes{0x11, 0x22, 0x33}).succeeded());
  EXPECT_EQ(client().exchange(emucmd::kReadFlash, 0x1234, 3).data, (Bytes{0x11, 0x22, 0x33}));
}

}  // namespace
}  // namespace vardek::sim::test
