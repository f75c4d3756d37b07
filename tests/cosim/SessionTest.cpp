// A debug session with DebugType 1, from AG_Init on: the host makes a co-simulation link and
// drives it. The memory and run exports are not built yet, so the target operations go through
// the session's link directly.
#include <future>

#include "CoverDebugFixture.h"
#include "host/LinkHandling.h"

namespace vardek::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class SessionTest : public CoverDebugFixture {
 protected:
  void WriteSettings(int useFlash) {
    prefix.WriteIni("[Settings]\r\nDebugType=1\r\nComPort=" + std::to_string(port) +
                    "\r\nLogCmd=1\r\nbUseFlash=" + std::to_string(useFlash) + "\r\n");
  }
  CCoverDebug* SessionLink() const { return dynamic_cast<CCoverDebug*>(CurrentLink()); }
};

TEST_F(SessionTest, DownloadsRunsToASoftwareBreakpointAndReadsTheRegisters) {
  WriteSettings(0);
  StartPeer();
  ASSERT_EQ(host.StartSession(), 0U);
  EXPECT_THAT(host.OutputLines(), Contains("Init target successfully."));
  CCoverDebug* session = SessionLink();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->IsDisconnected(), 0);

  // MOV PSW,#18h; MOV R0,#55h; MOV A,#2Ah; NOP; SJMP $ at 0x0009
  const Bytes program{0x75, 0xD0, 0x18, 0x78, 0x55, 0x74, 0x2A, 0x00, 0x00, 0x80, 0xFE};
  ASSERT_EQ(session->WriteCode(0, static_cast<int>(program.size()), program.data()), 1);
  int saved = 0;
  ASSERT_EQ(session->SetBreakpoint(7, saved), 1);
  EXPECT_EQ(saved, 0x00);
  ASSERT_EQ(session->ResetTarget(0), 1);
  ASSERT_EQ(session->GoTarget(), 1);
  ASSERT_EQ(session->GetStopAddress(), 1);
  EXPECT_EQ(session->stopAddress, 7);
  RegisterRecord registers{};
  ASSERT_EQ(session->ReadRegisterFile(registers), 1);
  EXPECT_EQ(registers.psw & 0xF8, 0x18);
  EXPECT_EQ(registers.acc, 0x2A);
  EXPECT_EQ(registers.r[0], 0x55);
  ASSERT_EQ(session->DeleteBreakpoint(7), 1);
  Bytes code(program.size());
  ASSERT_EQ(session->ReadCode(0, static_cast<int>(code.size()), code.data()), 1);
  EXPECT_EQ(code, program);

  host.ClearRecords();
  EXPECT_EQ(host.EndSession(), 0U);
  EXPECT_EQ(CurrentLink(), nullptr);
  EXPECT_THAT(host.OutputLines(), Contains("Server stopped."));
  EXPECT_TRUE(peer->WaitUntilFinished(std::chrono::seconds(5)));
  const std::string log = TempPrefix::ReadFile(prefix.project() / "CmdLog_Tavmor Driver.txt");
  EXPECT_NE(log.find("GetStopAddr OK,PC=7H (Decreased By 1)."), std::string::npos);
  EXPECT_NE(log.find("Target Closed."), std::string::npos);
}

TEST_F(SessionTest, AStopFromTheHostsSecondThreadEndsTheRun) {
  WriteSettings(1);
  StartPeer();
  ASSERT_EQ(host.StartSession(), 0U);
  CCoverDebug* session = SessionLink();
  ASSERT_NE(session, nullptr);
  LoadCode(0, {0x80, 0xFE});
  peer->ClearRecords();
  std::future<int> go = std::async(std::launch::async, [session] { return session->GoTarget(); });
  ASSERT_TRUE(peer->WaitForCommands(2, std::chrono::seconds(5)));
  EXPECT_EQ(session->StopTarget(), 1);
  ASSERT_EQ(go.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(go.get(), 1);
  EXPECT_EQ(host.EndSession(), 0U);
}

TEST_F(SessionTest, APeerLostDuringARunTellsTheHostTheTargetIsGone) {
  WriteSettings(1);
  StartPeer();
  ASSERT_EQ(host.StartSession(), 0U);
  LoadCode(0, {0x80, 0xFE});  // SJMP $: runs until stopped
  host.ClearRecords();
  std::future<std::uint32_t> go =
      std::async(std::launch::async, [this] { return exports.AG_GoStep(4, 0, nullptr); });
  ASSERT_TRUE(peer->WaitForCommands(2, std::chrono::seconds(5)));
  peer->DropConnection();
  ASSERT_EQ(go.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  go.get();
  EXPECT_THAT(host.OutputLines(), Contains("Peer lost (receive): the peer closed the connection"));
  // There is no reconnection: the host must learn that the session has lost its target.
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 1);
  std::uint8_t byte = 0;
  AddressRecord record{0xF0000030, 0};
  EXPECT_EQ(exports.AG_MemAcc(1, &byte, &record, 1), 1) << "the exports refuse from now on";
  // A peer started again finds no server of the lost session to land in.
  EXPECT_EQ(test::LinkProbe::ServerSocket(*SessionLink()), -1);
  EXPECT_EQ(host.EndSession(), 0U);
}

TEST_F(SessionTest, NoPeerFailsTheStartWithinItsBound) {
  WriteSettings(1);
  // Nothing connects: the session start must not hang the host. The driver's own bound is a
  // minute; the link made by the session is reached through the link maker to shorten it.
  SetLinksForTests(
      [](int) {
        return std::make_unique<CCoverDebug>(
            CCoverDebug::Limits{.peerWaitMs = 200, .acceptSliceMs = 100});
      },
      nullptr);
  EXPECT_EQ(host.StartSession(), 1U);
  EXPECT_THAT(host.OutputLines(), Contains("Init target failed."));
  SetLinksForTests(nullptr, nullptr);
}

}  // namespace
}  // namespace vardek::test
