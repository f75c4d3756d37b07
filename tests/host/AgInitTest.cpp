/*
 * Tests the driver's AG_Init entry point (reached through the fixture's Init) and the
 * ReInitTarget, HostPrint and HostPrintError helpers. HostFixture records host callbacks, messages
 * and output. staticJournal logs calls on the static emulator link, and journal logs calls on
 * links that are made new. Each Init reloads the settings from the INI in the prefix, and only the
 * low 16 bits of its code choose the request. Session start opens the link that DebugType picks,
 * on ComPort and BaudRate, and the reset, prepare and end requests act on it. Target loss ends the
 * session and makes every later call post target-gone until the next start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "host/DriverState.h"
#include "host/HostOutput.h"
#include "host/MenuHandlers.h"
#include "link/LinkEnvironment.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class AgInitTest : public test::HostFixture {
 protected:
  // Counts the target-gone messages the driver has posted to the host.
  int Posted5() const { return host.CountMessages(VARDEK_MSG_TARGET_GONE); }
};

class UnknownRequestTest : public AgInitTest,
                           public ::testing::WithParamInterface<std::uint32_t> {};

// The INI changes after the fixture's start, so the new DebugType and ComPort can only come from
// this call's reload. Host and link must see nothing else.
TEST_P(UnknownRequestTest, OnlyReloadsTheSettingsAndReturnsZero) {
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\nComPort=9\r\n");
  host.ClearRecords();
  EXPECT_EQ(Init(GetParam(), 0x1234), 0U);
  EXPECT_EQ(DriverSettings().DebugType, 1);
  EXPECT_EQ(DriverSettings().ComPort, 9);
  EXPECT_THAT(host.Callbacks(), IsEmpty());
  EXPECT_THAT(host.Messages(), IsEmpty());
  EXPECT_THAT(staticJournal->calls, IsEmpty());
}

// Includes codes next to handled ones, such as 0x30C beside 0x30B and 0x40E beside 0x40D, as well
// as 0xFFFF.
INSTANTIATE_TEST_SUITE_P(Codes, UnknownRequestTest,
                         ::testing::Values(0x30C, 0x315, 0x500, 0x300, 0x306, 0x30D, 0x310, 0x320,
                                           0x322, 0x400, 0x40E, 0x101, 0x200, 0xFFFF));

TEST_F(AgInitTest, CapabilityQueriesAnswerZero) {
  // 0x201 to 0x207 each answer 0.
  for (std::uint32_t code = 0x201; code <= 0x207; ++code) EXPECT_EQ(Init(code), 0U) << code;
}

TEST_F(AgInitTest, OnlyTheLowSixteenBitsSelectTheRequest) {
  // 0xABCD0100 acts as 0x100: a start on the default port 3 at 115200.
  EXPECT_EQ(Init(0xABCD0100), 0U);
  EXPECT_THAT(staticJournal->calls, ElementsAre("Open(3,115200)"));
}

TEST_F(AgInitTest, HandsOverTheMenuTableAndTheDialogUpdate) {
  MenuEntry* table = nullptr;
  UpdateDialogsFunction update = nullptr;
  // The second argument is the address of the host's variable, and the driver stores the menu
  // table or the dialog-update function there.
  EXPECT_EQ(Init(0x307, reinterpret_cast<std::uintptr_t>(&table)), 0U);
  EXPECT_EQ(Init(0x308, reinterpret_cast<std::uintptr_t>(&update)), 0U);
  EXPECT_EQ(table, MenuTable());
  EXPECT_EQ(update, &UpdateDialogs);
  EXPECT_EQ(Init(0x30B, 77), 0U);
  // A zero address is not written through and still answers 0.
  EXPECT_EQ(Init(0x307, 0), 0U);  // a missing variable is ignored
}

TEST_F(AgInitTest, StartOpensTheStaticEmulatorLinkWithTheConfiguredPort) {
  prefix.WriteIni(
      "[Settings]\r\nComPort=5\r\nBaudRate=9600\r\n[UserSettings]\r\nDisValidOnly=1\r\n");
  host.ClearRecords();
  EXPECT_EQ(Init(0x100), 0U);
  // Port 5 and 9600 come from the INI written just before.
  EXPECT_THAT(staticJournal->calls, ElementsAre("Open(5,9600)"));
  EXPECT_THAT(host.OutputLines(), ElementsAre("Init target successfully."));
  EXPECT_EQ(CurrentLink(), &staticLink);
  EXPECT_EQ(DriverSettings().DisValidOnly, 0);  // until the next reload
  EXPECT_EQ(Posted5(), 0);
}

TEST_F(AgInitTest, FailedOpenReportsAndKeepsTheLinkCurrent) {
  staticJournal->openResult = 0;
  // A failed open answers 1, but the link stays current for later requests.
  EXPECT_EQ(Init(0x100), 1U);
  EXPECT_THAT(host.OutputLines(), ElementsAre("Init target failed."));
  EXPECT_EQ(CurrentLink(), &staticLink);
}

TEST_F(AgInitTest, CoSimulationLinkIsMadeNewAndOpensOnComPort) {
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\nComPort=4000\r\n");
  // DebugType 1 makes a new link, and the port number 4000 is passed unchanged to its Open.
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_THAT(journal->calls, ElementsAre("Open(4000,115200)"));
  EXPECT_THAT(staticJournal->calls, IsEmpty());
}

TEST_F(AgInitTest, UnknownDebugTypeMakesNoLinkAndFails) {
  prefix.WriteIni("[Settings]\r\nDebugType=7\r\n");
  // DebugType 7 makes no link. The prepare, reset and end requests then answer 0 without calling
  // any link.
  EXPECT_EQ(Init(0x100), 1U);
  EXPECT_THAT(host.OutputLines(), ElementsAre("Init target failed."));
  EXPECT_EQ(CurrentLink(), nullptr);
  EXPECT_EQ(Init(0x321), 0U);
  EXPECT_EQ(Init(0x40D), 0U);
  EXPECT_EQ(Init(0x40C), 0U);
  EXPECT_THAT(journal->calls, IsEmpty());
  EXPECT_THAT(staticJournal->calls, IsEmpty());
}

TEST_F(AgInitTest, SecondStartReopensTheStaticLinkWithoutDestroyingIt) {
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_EQ(Init(0x100), 0U);
  // The static link is closed and reopened, but never destroyed.
  EXPECT_THAT(staticJournal->calls, ElementsAre("Open(3,115200)", "Close", "Open(3,115200)"));
  EXPECT_EQ(staticJournal->destroyed, 0);
  EXPECT_EQ(CurrentLink(), &staticLink);
}

TEST_F(AgInitTest, SecondStartReplacesANewLink) {
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\n");
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_EQ(Init(0x100), 0U);
  // The first new link is closed and destroyed, and its replacement opens on the same port.
  EXPECT_THAT(journal->calls, ElementsAre("Open(3,115200)", "Close", "Open(3,115200)"));
  EXPECT_EQ(journal->destroyed, 1);
}

TEST_F(AgInitTest, EndOfSessionDropsTheLinkSavesOptionsAndPostsTargetGone) {
  // Option text with port 9, 300 baud and option bits 1799.
  host.SetUp(prefix.project().string(), "-S9 -B300 -O1799");
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_EQ(Init(0x40C), 0U);
  // Ending the session closes the link, sleeps 200 once, clears the current link and posts
  // target-gone.
  EXPECT_THAT(staticJournal->calls, ElementsAre("Open(3,115200)", "Close"));
  EXPECT_THAT(clock.sleeps(), ElementsAre(200U));
  EXPECT_EQ(CurrentLink(), nullptr);
  EXPECT_EQ(Posted5(), 1);
  // Port and speed come from the configuration file, the option bits from the option text.
  EXPECT_STREQ(host.enumRecord().options, "-S3 -B115200 -O1799");
  EXPECT_EQ(staticJournal->destroyed, 0);
}

TEST_F(AgInitTest, EndOfSessionKeepsALinkThatReportsNoConnection) {
  // A link that reports no connection is not closed at the end, but target-gone is still posted.
  staticJournal->disconnected = 1;
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_EQ(Init(0x40C), 0U);
  EXPECT_THAT(staticJournal->calls, ElementsAre("Open(3,115200)"));
  EXPECT_EQ(Posted5(), 1);
}

TEST_F(AgInitTest, EndOfSessionDestroysANewLink) {
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\n");
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_EQ(Init(0x40C), 0U);
  // A new link is destroyed at the end of the session.
  EXPECT_EQ(journal->destroyed, 1);
}

TEST_F(AgInitTest, ResetRequestResetsRefreshesAndTellsTheHost) {
  EXPECT_EQ(Init(0x100), 0U);
  // History answers 10 after a start, and must read 0 once the reset has emptied it.
  EXPECT_EQ(host.driver().AG_HistFunc(3, 0, 0), 10U);
  host.ClearRecords();
  EXPECT_EQ(Init(0x40D), 0U);
  // The reset is followed by the refresh: the stop address and the register file.
  EXPECT_THAT(staticJournal->calls,
              ElementsAre("Open(3,115200)", "ResetTarget", "GetStopAddress", "ReadRegisterFile"));
  ASSERT_EQ(host.Callbacks().size(), 1U);
  EXPECT_EQ(host.Callbacks()[0].code, VARDEK_CB_COMMAND);
  // The host gets one command callback to refresh its view after the reset.
  EXPECT_EQ(host.Callbacks()[0].text, "U $\n");
  EXPECT_EQ(host.driver().AG_HistFunc(0, 0, 1), 0U);  // history emptied
}

TEST_F(AgInitTest, ResetRequestNeedsALiveTargetAndTheHostWindow) {
  EXPECT_EQ(Init(0x100), 0U);
  // Without a host window, reset does nothing. After the session has ended, reset still does
  // nothing, even with the window restored.
  HostState().hostWindow = nullptr;
  EXPECT_EQ(Init(0x40D), 0U);
  host.SetUp(prefix.project().string());
  EXPECT_EQ(Init(0x40C), 0U);
  host.ClearRecords();
  EXPECT_EQ(Init(0x40D), 0U);
  EXPECT_EQ(staticJournal->Count("ResetTarget"), 0);
  EXPECT_TRUE(host.Callbacks().empty());
}

TEST_F(AgInitTest, ResetRequestWithoutALinkStillSendsTheCommand) {
  prefix.WriteIni("[Settings]\r\nDebugType=7\r\n");
  Init(0x100);
  host.ClearRecords();
  // With no link (DebugType 7), reset skips the target but still sends the host command.
  EXPECT_EQ(Init(0x40D), 0U);
  ASSERT_EQ(host.Callbacks().size(), 1U);
  EXPECT_EQ(host.Callbacks()[0].text, "U $\n");
}

TEST_F(AgInitTest, PrepareRequestCallsTheLink) {
  Init(0x100);
  // 0x321 calls PrepareTarget once.
  EXPECT_EQ(Init(0x321), 0U);
  EXPECT_EQ(staticJournal->Count("PrepareTarget"), 1);
}

TEST_F(AgInitTest, LossDuringARequestDropsTheLinkOnceAndPostsTargetGone) {
  Init(0x100);
  // Simulates target loss during the prepare by setting both loss flags in the link environment.
  staticJournal->onPrepare = [] {
    LinkEnvironment().targetLost = 1;
    LinkEnvironment().lostMessageShown = 1;
  };
  EXPECT_EQ(Init(0x321), 0U);
  // The lost link is closed once, the current link is cleared and the shown flag is reset.
  EXPECT_EQ(staticJournal->Count("Close"), 1);
  EXPECT_EQ(CurrentLink(), nullptr);
  EXPECT_EQ(LinkEnvironment().lostMessageShown, 0);
  EXPECT_EQ(Posted5(), 1);
  EXPECT_EQ(Init(0x30C), 0U);  // every AG_Init posts again until a new session
  EXPECT_EQ(Posted5(), 2);
  EXPECT_EQ(staticJournal->Count("Close"), 1);
  // A new start ends the reposting: no further target-gone follows.
  EXPECT_EQ(Init(0x100), 0U);
  EXPECT_EQ(Posted5(), 2);
}

TEST_F(AgInitTest, ReInitTargetMakesANewLinkAndErasesWithFlash) {
  prefix.WriteIni("[Settings]\r\nComPort=6\r\n");
  Init(0x100);
  host.ClearRecords();
  // The static link is closed and a new link is opened on ComPort 6. With flash on by default, the
  // new link also erases the chip.
  EXPECT_EQ(ReInitTarget(), 0);
  EXPECT_THAT(staticJournal->calls, ElementsAre("Open(6,115200)", "Close"));
  EXPECT_THAT(journal->calls, ElementsAre("Open(6,115200)", "EraseChip"));
  EXPECT_THAT(host.OutputLines(),
              ElementsAre(std::string(48, ' '), "Target Closed.", "ReInit target successfully."));
}

TEST_F(AgInitTest, ReInitTargetFailureReports) {
  journal->openResult = 0;
  prefix.WriteIni("[Settings]\r\nbUseFlash=1\r\n");
  // 0x30C only loads the settings, so bUseFlash=1 is in effect.
  Init(0x30C);
  EXPECT_EQ(ReInitTarget(), 1);
  // The failed open stops ReInitTarget before any erase, and it answers 1.
  EXPECT_THAT(journal->calls, ElementsAre("Open(3,115200)"));
  EXPECT_THAT(host.OutputLines(), ElementsAre("ReInit target failed."));
}

TEST_F(AgInitTest, ReInitTargetWithoutFlashDoesNotErase) {
  prefix.WriteIni("[Settings]\r\nbUseFlash=0\r\n");
  Init(0x30C);
  EXPECT_EQ(ReInitTarget(), 0);
  // With bUseFlash=0, ReInitTarget skips the erase and still answers 0.
  EXPECT_EQ(journal->Count("EraseChip"), 0);
}

class HostPrintTest : public test::HostFixture {};

// Printed text goes out as a sent host message with wParam 12, or with 6 between the download's
// start (0x313) and end (0x314).
TEST_F(HostPrintTest, PrintsWithMessage12OrWithMessage6DuringADownload) {
  HostPrint("plain %d\n", 1);
  Init(0x100);
  Init(0x313);  // the download starts
  HostPrint("download %s\n", "text");
  Init(0x314);  // and ends
  HostPrint("plain again\n");
  const auto messages = host.Messages();
  std::vector<std::pair<std::uintptr_t, std::string>> printed;
  for (const auto& m : messages) {
    EXPECT_EQ(m.message, hoststub::HostStandIn::kHostMessage);
    // Posted messages, such as target-gone, are not print output and are skipped.
    if (!m.posted) printed.emplace_back(m.wParam, m.text);
  }
  // The download's own lines (an empty download here) go with message 6 too.
  using Printed = std::pair<std::uintptr_t, std::string>;
  EXPECT_THAT(printed, ElementsAre(Printed{12, "plain 1\n"}, Printed{6, "Flash Erase Done.\n"},
                                   Printed{6, "download text\n"},
                                   Printed{6, "Flash Write Done: 0 bytes programmed.\n"},
                                   Printed{6, "Flash Verify Done: 0 bytes verified.\n"},
                                   Printed{12, "plain again\n"}));
}

TEST_F(HostPrintTest, LongOutputIsCutAt2047Characters) {
  const std::string longText(3000, 'x');
  HostPrint("%s", longText.c_str());
  ASSERT_EQ(host.PrintedTexts().size(), 1U);
  // 3000 characters of output arrive as 2047.
  EXPECT_EQ(host.PrintedTexts()[0], std::string(2047, 'x'));
}

TEST_F(HostPrintTest, ErrorsCarryTheirPrefix) {
  HostPrintError("Flash Erase failed.");
  // The error prefix and a trailing newline are added around the text.
  EXPECT_THAT(host.PrintedTexts(), ElementsAre("*** Error: Flash Erase failed.\n"));
}

TEST_F(HostPrintTest, NothingGoesOutWithoutAHostWindow) {
  HostState().hostWindow = nullptr;
  // Without a host window, no message is sent at all.
  HostPrint("lost\n");
  EXPECT_TRUE(host.Messages().empty());
}

}  // namespace
}  // namespace vardek
