// A flash download over the co-simulation link, as the host runs it: erase, program, verify,
// with the program memory as flash and as plain code memory.
#include "CoverDebugFixture.h"
#include "host/LinkHandling.h"

namespace vardek::test {
namespace {

using ::testing::ElementsAre;

constexpr std::uint16_t kStart = 0x0100;
const Bytes kProgram{0x75, 0xD0, 0x18, 0xE4, 0x04, 0x80, 0xFD, 0xA5, 0x00, 0xFF, 0x80};

class DownloadTest : public CoverDebugFixture, public ::testing::WithParamInterface<int> {
 protected:
  DownloadTest() {
    SetUpHost("-S1 -B115200 -O1792");  // erase, program, verify
    prefix.WriteIni("[Settings]\r\nDebugType=1\r\nComPort=" + std::to_string(port) +
                    "\r\nbUseFlash=" + std::to_string(GetParam()) + "\r\n");
  }
  void Download(const Bytes& bytes) {
    block_ = DownloadBlock{kStart, static_cast<std::uint32_t>(bytes.size()), bytes.data(),
                           static_cast<std::uint32_t>(bytes.size())};
    host.SetDownloadBlocks({block_});
  }
  // An erase of code memory that is not flash takes a command per byte: not worth recording.
  static sim::CoSimOptions Unrecorded() {
    sim::CoSimOptions options;
    options.recordLines = false;
    return options;
  }
  // What a program downloaded before left: zeros where the new one goes, a byte elsewhere.
  void LeaveAnEarlierProgram() {
    LoadCode(kStart, Bytes(kProgram.size(), 0x00));
    LoadCode(0x2000, {0x12});
  }
  Bytes CodeOf(std::uint16_t address, std::size_t count) {
    return WithModel([&](sim::TargetModel& m) {
      Bytes bytes(count);
      for (std::size_t i = 0; i < count; ++i)
        bytes[i] = m.Read(sim::MemorySpace::Code, static_cast<std::uint16_t>(address + i));
      return bytes;
    });
  }

 private:
  DownloadBlock block_{};
};

TEST_P(DownloadTest, ErasesProgramsAndVerifiesOverAnEarlierProgram) {
  StartPeer(Unrecorded());
  ASSERT_EQ(host.StartSession(), 0U);
  LeaveAnEarlierProgram();
  Download(kProgram);
  host.ClearRecords();
  EXPECT_EQ(host.Init(0x313), 0U);
  EXPECT_EQ(host.Init(0x314), 0U);
  EXPECT_THAT(host.PrintedTexts(),
              ElementsAre("Flash Erase Done.\n", "Flash Write Done: 11 bytes programmed.\n",
                          "Flash Verify Done: 11 bytes verified.\n"));
  EXPECT_EQ(CodeOf(kStart, kProgram.size()), kProgram);
  EXPECT_EQ(CodeOf(0x2000, 1), Bytes{0xFF}) << "the erase reaches all of the program memory";
  EXPECT_EQ(host.EndSession(), 0U);
}

TEST_P(DownloadTest, VerifyReadsTheCodeBackAndNamesTheFirstDifference) {
  StartPeer(Unrecorded());
  ASSERT_EQ(host.StartSession(), 0U);
  LoadCode(kStart, Bytes(kProgram.size(), 0xFF));
  Download(kProgram);
  DriverSettings().block.Options = kOptionProgramFlash;
  ASSERT_EQ(host.Init(0x314), 0U);
  LoadCode(kStart + 7, {0x00});
  DriverSettings().block.Options = kOptionVerifyFlash;
  host.ClearRecords();
  EXPECT_EQ(host.Init(0x314), 1U);
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Verify Failed at 0107\n"));
  EXPECT_EQ(host.EndSession(), 0U);
}

TEST_P(DownloadTest, ARawCommandTheLinkCannotCarryOutFails) {
  Connected();
  int length = 0;
  int result = 0;
  for (const int command : {0, 11, 39}) {
    EXPECT_EQ(link().ExecCommand(command, 0, length, nullptr, result), 0) << command;
  }
  EXPECT_TRUE(peer->Exchanges().empty());
}

INSTANTIATE_TEST_SUITE_P(ProgramMemory, DownloadTest, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param != 0 ? "Flash" : "CodeRam"; });

}  // namespace
}  // namespace vardek::test
