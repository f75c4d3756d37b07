// The flash: the on-chip SPI controller reached through SFR commands, and the emulator's own
// flash read and erase.
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/model/Sfr.h"
#include "sim/model/SpiFlash.h"
#include "sim/model/SpiFlashController.h"

namespace vardek::sim::test {
namespace {

// Drives the flash by hand through the SPIF SFRs, the way target code would, over kWriteSfr and
// kReadSfr requests.
class FlashTest : public EmulatorTest {
 protected:
  void WriteRegister(std::uint8_t address, std::uint8_t value) const {
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on
    // after a failed write.
    ASSERT_TRUE(Client().Write(emucmd::kWriteSfr, address, Bytes{value}).Succeeded());
  }
  std::uint8_t ReadRegister(std::uint8_t address) const {
    const auto answer = Client().Exchange(emucmd::kReadSfr, address, 1);
    EXPECT_TRUE(answer.Succeeded());
    // 0xEE stands in when the answer did not carry exactly one byte; the failed EXPECT above
    // reports the problem.
    return answer.data.size() == 1 ? answer.data[0] : 0xEE;
  }
  bool TransferDone() const {
    return (ReadRegister(sfr::kSpifCtrl) & SpiFlashController::kDone) != 0;
  }
  // One controller transfer; the count of SPIFCTRL reads that showed it not done yet.
  int Transfer(std::uint8_t flashCommand) const {
    // Loads the command byte and then sets the request bit in SPIFCTRL. It then polls the done bit
    // at most 50 times. With a done delay of 3, reads one to three show not done and the fourth
    // shows done, giving 3. A done bit that never rises gives 50.
    WriteRegister(sfr::kSpifCmd, flashCommand);
    WriteRegister(sfr::kSpifCtrl, SpiFlashController::kRequest);
    int notDone = 0;
    while (!TransferDone() && notDone < 50) ++notDone;
    return notDone;
  }
  std::uint8_t FlashStatus() const {
    // A read-status transfer, after which the received status byte is in SPIFRDATA.
    Transfer(SpiFlash::kReadStatus);
    return ReadRegister(sfr::kSpifRData);
  }
  void SetFlash(const FlashBehaviour& behaviour) {
    // Changes the model's flash behaviour directly, without a request on the line.
    WithModel([&](TargetModel& model) { model.SetFlashBehaviour(behaviour); });
  }
  void SetUnprogrammableByte(std::optional<std::uint32_t> address) {
    WithModel([&](TargetModel& model) { model.Flash().SetUnprogrammableByte(address); });
  }
};

TEST_F(FlashTest, ByteProgramThroughTheControllerRegistersLandsInCode) {
  Transfer(SpiFlash::kWriteEnable);
  EXPECT_TRUE(FlashStatus() & SpiFlash::kWriteEnabled);
  // The three address registers form flash address 0x001234. The reads below show it at code
  // address 0xFF001234 and at flash offset 0x1234 alike.
  WriteRegister(sfr::kSpifAdrL, 0x34);
  WriteRegister(sfr::kSpifAdrM, 0x12);
  WriteRegister(sfr::kSpifAdrH, 0x00);
  WriteRegister(sfr::kSpifWData, 0xA5);
  Transfer(SpiFlash::kPageProgram);
  // Once the program completes, both busy and write-enabled read clear.
  EXPECT_EQ(FlashStatus() & (SpiFlash::kBusy | SpiFlash::kWriteEnabled), 0);

  EXPECT_EQ(Client().Exchange(emucmd::kReadCode, 0xFF001234, 1).data, Bytes{0xA5});
  EXPECT_EQ(Client().Exchange(emucmd::kReadFlash, 0x1234, 1).data, Bytes{0xA5});
}

TEST_F(FlashTest, ProgramWithoutWriteEnableChangesNothing) {
  WriteRegister(sfr::kSpifAdrL, 0x10);
  WriteRegister(sfr::kSpifWData, 0x00);
  Transfer(SpiFlash::kPageProgram);
  // Without a preceding write enable, the byte keeps its erased value.
  EXPECT_EQ(Client().Exchange(emucmd::kReadFlash, 0x10, 1).data, Bytes{SpiFlash::kErased});
}

TEST_F(FlashTest, DoneBitRisesAfterTheConfiguredNumberOfReads) {
  FlashBehaviour behaviour;
  behaviour.transferDoneDelayReads = 3;
  SetFlash(behaviour);
  EXPECT_EQ(Transfer(SpiFlash::kReadStatus), 3);
}

TEST_F(FlashTest, DoneBitThatNeverRisesIsSeenOnTheLine) {
  FlashBehaviour behaviour;
  behaviour.transferNeverDone = true;
  SetFlash(behaviour);
  EXPECT_EQ(Transfer(SpiFlash::kWriteEnable), 50);
}

TEST_F(FlashTest, ChipEraseReportsBusyForTheConfiguredStatusReads) {
  // Code bytes are written first so the erase has something visible to clear.
  EXPECT_TRUE(Client().Write(emucmd::kWriteCode, 0xFF000000, Bytes{0x12, 0x34}).Succeeded());
  FlashBehaviour behaviour;
  behaviour.eraseBusyStatusReads = 2;
  SetFlash(behaviour);
  Transfer(SpiFlash::kWriteEnable);
  Transfer(SpiFlash::kChipErase);
  // With eraseBusyStatusReads at 2, the first two status reads show busy and the third does not.
  EXPECT_TRUE(FlashStatus() & SpiFlash::kBusy);
  EXPECT_TRUE(FlashStatus() & SpiFlash::kBusy);
  EXPECT_FALSE(FlashStatus() & SpiFlash::kBusy);
  EXPECT_EQ(Client().Exchange(emucmd::kReadCode, 0xFF000000, 2).data, (Bytes{0xFF, 0xFF}));
}

TEST_F(FlashTest, WriteEnableThatNeverLatchesKeepsStatusBitOneClear) {
  FlashBehaviour behaviour;
  behaviour.writeEnableNeverLatches = true;
  SetFlash(behaviour);
  Transfer(SpiFlash::kWriteEnable);
  EXPECT_FALSE(FlashStatus() & SpiFlash::kWriteEnabled);
}

TEST_F(FlashTest, EmulatorReadFlashReturnsTheImageAndEraseClearsIt) {
  const Bytes image{0x02, 0x00, 0x30, 0x75, 0x81, 0x07};
  ASSERT_TRUE(Client().Write(emucmd::kWriteCode, 0xFF000100, image).Succeeded());
  EXPECT_EQ(Client()
                .Exchange(emucmd::kReadFlash, 0x000100, static_cast<std::uint16_t>(image.size()))
                .data,
            image);
  // A single kReadFlash answer can carry 128 bytes.
  EXPECT_EQ(Client().Exchange(emucmd::kReadFlash, 0, 128).data.size(), 128u);

  // The emulator's own erase order clears the flash, and the cleared bytes also show through
  // kReadCode.
  EXPECT_TRUE(Client().Order(emucmd::kEraseFlash).Succeeded());
  EXPECT_EQ(Client()
                .Exchange(emucmd::kReadFlash, 0x000100, static_cast<std::uint16_t>(image.size()))
                .data,
            Bytes(image.size(), SpiFlash::kErased));
  EXPECT_EQ(Client().Exchange(emucmd::kReadCode, 0xFF000100, 1).data, Bytes{SpiFlash::kErased});
}

TEST_F(FlashTest, AWornCellStaysErasedThroughACodeWrite) {
  // Marks flash byte 0x1235, the middle of the three-byte write below, as unable to take a value.
  // The write still reports success.
  SetUnprogrammableByte(0x1235);
  ASSERT_TRUE(Client().Write(emucmd::kWriteCode, 0xFF001234, Bytes{0x11, 0x22, 0x33}).Succeeded());
  EXPECT_EQ(Client().Exchange(emucmd::kReadFlash, 0x1234, 3).data,
            (Bytes{0x11, SpiFlash::kErased, 0x33}));
  // nullopt removes the worn cell, after which the same write lands in full.
  SetUnprogrammableByte(std::nullopt);
  ASSERT_TRUE(Client().Write(emucmd::kWriteCode, 0xFF001234, Bytes{0x11, 0x22, 0x33}).Succeeded());
  EXPECT_EQ(Client().Exchange(emucmd::kReadFlash, 0x1234, 3).data, (Bytes{0x11, 0x22, 0x33}));
}

}  // namespace
}  // namespace vardek::sim::test
