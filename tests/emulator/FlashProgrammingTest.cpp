// Erasing and programming the flash through the SPI flash controller's registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EmulatorFixture.h"

namespace vardek {
namespace {

using test::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// SFR addresses of the SPI flash controller as these tests see it. kSpifCtrl is written to start a
// transfer and polled for its done bit. kSpifCmd takes the command byte. kSpifRdata is the
// register the status loops poll, so counting reads of it counts status polls.
constexpr std::uint32_t kSpifCtrl = 0xCE;
constexpr std::uint32_t kSpifCmd = 0xD1;
constexpr std::uint32_t kSpifRdata = 0xD3;

class FlashProgrammingTest : public test::EmulatorFixture {
 protected:
  // The behaviour goes into the simulated target through WithModel, so the link calls that follow
  // meet it.
  void SetBehaviour(const sim::FlashBehaviour& behaviour) {
    WithModel([&](sim::TargetModel& m) { m.SetFlashBehaviour(behaviour); });
  }
  // Counts the requests the emulator recorded with this command and address. For example,
  // CMD_READ_SFR at kSpifRdata counts status polls.
  int Count(int command, std::uint32_t address) {
    int n = 0;
    for (const auto& r : emu().Requests()) n += r.command == command && r.address == address;
    return n;
  }
  // Keeps each SFR write as a (register, first data byte) pair in the order it was sent, so a test
  // can find a command byte and check the writes that follow it.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> SfrWrites() {
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
    for (const auto& r : emu().Requests()) {
      if (r.command == CMD_WRITE_SFR) writes.emplace_back(r.address, r.data.at(0));
    }
    return writes;
  }
  // Reads the model's flash array directly, so checking the contents adds no requests to the
  // emulator's record.
  std::uint8_t Flash(std::uint32_t address) {
    return WithModel([&](sim::TargetModel& m) { return m.Flash().data()[address]; });
  }
};

TEST_F(FlashProgrammingTest, EraseWaitsForABusyFlash) {
  Connected();
  LoadCode(0x0100, {0x12, 0x34});
  sim::FlashBehaviour busy;
  // Sixty busy status reads plus the one that reports ready make 61 erase polls, each followed by
  // 2 ms, so the wait lies in [122 ms, 124 ms).
  busy.eraseBusyStatusReads = 60;
  SetBehaviour(busy);
  const std::int64_t before = clock.elapsedNanoseconds();
  EXPECT_EQ(link.EraseChip(), 1);
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_EQ(Flash(0x0100), 0xFF);
  EXPECT_EQ(Flash(0x0101), 0xFF);
  // One status read for the write enable, then 61 during the erase, each followed by 2 ms.
  EXPECT_EQ(Count(CMD_READ_SFR, kSpifRdata), 1 + 61);
  const std::int64_t waited = clock.elapsedNanoseconds() - before;
  EXPECT_GE(waited, 61 * 2'000'000LL);
  EXPECT_LT(waited, 62 * 2'000'000LL);
  EXPECT_THAT(SfrWrites(), ::testing::Contains(std::pair{kSpifCmd, std::uint8_t{0xC7}}));
}

TEST_F(FlashProgrammingTest, WriteEnableThatNeverComesGivesUpAfter101Reads) {
  Connected();
  sim::FlashBehaviour stubborn;
  stubborn.writeEnableNeverLatches = true;
  SetBehaviour(stubborn);
  EXPECT_EQ(link.EraseChip(), 0);
  EXPECT_THAT(BoxTexts(),
              ElementsAre("FlashWriteEnable  cnt>100", "EraseFlash  FlashWriteEnable Error!"));
  // The write-enable loop gives up on its 101st status read, which is the "cnt>100" box, and the
  // erase command byte is never sent.
  EXPECT_EQ(Count(CMD_READ_SFR, kSpifRdata), 101);
  EXPECT_THAT(SfrWrites(),
              ::testing::Not(::testing::Contains(std::pair{kSpifCmd, std::uint8_t{0xC7}})));
}

TEST_F(FlashProgrammingTest, DoneBitThatNeverRisesGivesUpAfter101Polls) {
  Connected();
  sim::FlashBehaviour stuck;
  stuck.transferNeverDone = true;
  SetBehaviour(stuck);
  EXPECT_EQ(link.WriteFlash(0x10, 0x00), 0);
  EXPECT_THAT(BoxTexts(),
              ElementsAre("FlashWriteEnable bRead n>100", "FlashWrite  FlashWriteEnable Error!"));
  // The done-bit poll gives up after 101 reads of the control register.
  EXPECT_EQ(Count(CMD_READ_SFR, kSpifCtrl), 101);
}

TEST_F(FlashProgrammingTest, DelayedDoneBitIsWaitedForOncePerStatusLoop) {
  Connected();
  sim::FlashBehaviour slow;
  slow.transferDoneDelayReads = 3;
  SetBehaviour(slow);
  ASSERT_EQ(link.FlashWriteEnable(), 1);
  // The command transfer and the first status transfer each wait for the done bit.
  EXPECT_EQ(Count(CMD_WRITE_SFR, kSpifCtrl), 2);
  // With the done bit delayed by 3 reads, each of the two transfers needs at least 4 control
  // reads, so 2 * 4 = 8 at least.
  EXPECT_GE(Count(CMD_READ_SFR, kSpifCtrl), 2 * 4);
}

TEST_F(FlashProgrammingTest, WriteFlashProgramsTheByteAtItsAddress) {
  Connected();
  WithModel([](sim::TargetModel& m) { m.Flash().EraseChip(); });
  sim::FlashBehaviour slow;
  slow.programBusyStatusReads = 5;
  SetBehaviour(slow);
  // The address goes out low byte first to 0xCA, 0xCB and 0xCC (0x45, 0x23, 0x01). The value keeps
  // only its low byte, 0x1A5 -> 0xA5, which is written to 0xCF before 0x20 goes to the control
  // register.
  EXPECT_EQ(link.WriteFlash(0x012345, 0x1A5), 1);
  const auto writes = SfrWrites();
  const auto program =
      std::find(writes.begin(), writes.end(), std::pair{kSpifCmd, std::uint8_t{0x02}});
  ASSERT_NE(program, writes.end());
  EXPECT_THAT(
      std::vector(program, program + 6),
      ElementsAre(std::pair{kSpifCmd, std::uint8_t{0x02}}, std::pair{0xCAU, std::uint8_t{0x45}},
                  std::pair{0xCBU, std::uint8_t{0x23}}, std::pair{0xCCU, std::uint8_t{0x01}},
                  std::pair{0xCFU, std::uint8_t{0xA5}}, std::pair{kSpifCtrl, std::uint8_t{0x20}}));
  EXPECT_EQ(Flash(0x2345), 0xA5);  // the flash holds 64 KB: the high address bits wrap
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
}

// A link whose register writes to one SFR fail.
class FailingSfrLink : public CHardDebug {
 public:
  FailingSfrLink(int failingSfr) : CHardDebug(kConnectAddress5V), failingSfr_(failingSfr) {}
  // Returns failure only for the chosen SFR and passes every other write on to the real link.
  int WriteSfr(int address, int value) override {
    return address == failingSfr_ ? 0 : CHardDebug::WriteSfr(address, value);
  }

 private:
  int failingSfr_;
};

TEST_F(FlashProgrammingTest, FailedAddressWriteNamesItsRegisterAndStops) {
  StartEmulator();
  // 0xCB takes the middle address byte, so the write fails before 0xCC is reached and the box
  // names SPIFADRM.
  FailingSfrLink failing(0xCB);
  ASSERT_EQ(failing.Open(kPort, kSpeed), 1);
  // Clears the requests left by Open so that the counts cover only the write.
  emu().ClearRequests();
  EXPECT_EQ(failing.WriteFlash(0x012345, 0x5A), 0);
  EXPECT_THAT(BoxTexts(), ElementsAre("FlashWrite SPIFADRM"));
  EXPECT_EQ(Count(CMD_WRITE_SFR, 0xCC), 0);
  failing.Close();
}

}  // namespace
}  // namespace vardek
