// Finding the emulator: the configured port first, then the scan of COM1 to COM14.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <regex>

#include "EmulatorFixture.h"
#include "LinkProbe.h"
#include "PtyPort.h"
#include "platform/IniFile.h"
#include "platform/posix/UniqueFd.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Builds the window texts expected for a list of connect attempts, one per port in the order
// given. Repeats are kept because the scan can try the configured port a second time. For example,
// {3, 1} gives "Connecting COM3......" and then "Connecting COM1......".
std::vector<std::string> Connecting(std::initializer_list<int> ports) {
  std::vector<std::string> texts;
  for (int port : ports) texts.push_back("Connecting COM" + std::to_string(port) + "......");
  return texts;
}

// The fixture turns on the command log so that tests can read the log file the driver writes into
// the project folder.
class ConnectTest : public test::EmulatorFixture {
 protected:
  // This is set in the constructor, before any Open, so that a successful connect writes the log.
  // NoEmulatorTriesEveryPortAndWritesNothing relies on the same setting to show that a failed
  // connect leaves no log file.
  ConnectTest() { DriverSettings().LogCmd = 1; }
  std::string LogText() const {
    return test::TempPrefix::ReadFile(prefix.project() / "CmdLog_Tavmor Driver.txt");
  }
  // Picks out the fake clock's sleeps of one length, so that the count of 200 ms pauses can be
  // checked whatever other sleeps the connect makes.
  std::vector<std::uint32_t> SleepsOf(std::uint32_t ms) const {
    std::vector<std::uint32_t> matching;
    for (auto s : clock.sleeps())
      if (s == ms) matching.push_back(s);
    return matching;
  }
};

TEST_F(ConnectTest, ConfiguredPortThatAnswersIsNotWrittenBack) {
  StartEmulator(kPort);
  prefix.WriteIni("[Settings]\r\nComPort=9\r\n");
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  EXPECT_EQ(link.IsDisconnected(), 0);
  EXPECT_THAT(host.WindowTexts(), ElementsAreArray(Connecting({kPort})));
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nComPort=9\r\n");
  EXPECT_EQ(host.dispatches(), 0);
  const auto windows = host.Windows();
  ASSERT_EQ(windows.size(), 1U);
  // The connect shows a single window with this caption and has destroyed it by the time Open
  // returns.
  EXPECT_EQ(windows[0].caption, " Driver Message");
  EXPECT_TRUE(windows[0].destroyed);
  EXPECT_THAT(LogText(), ::testing::HasSubstr("Target Connected:Com3,Baudrate115200.\t("));
  EXPECT_THAT(LogText(), ::testing::HasSubstr("Init Debug Module OK!\t("));
}

TEST_F(ConnectTest, ScanFindsTheEmulatorAndRemembersItsPort) {
  StartEmulator(5);
  std::filesystem::create_directories(prefix.iniPath().parent_path());
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  // COM3 first without a pause, then COM1 to COM4 with a pause after each, then COM5.
  EXPECT_THAT(host.WindowTexts(), ElementsAreArray(Connecting({3, 1, 2, 3, 4, 5})));
  EXPECT_THAT(SleepsOf(200), ::testing::SizeIs(4 + 1));  // four failed ports, the connect init
  EXPECT_EQ(host.dispatches(), 5);
  EXPECT_EQ(platform::ReadIniInt(kIniPath, kSettingsSection, "ComPort", 0), 5);
  EXPECT_THAT(LogText(), ::testing::HasSubstr("Target Connected:Com5,Baudrate115200."));
}

// Another program holds the INI file's lock for ever: the connect goes on, and the host's
// output says why the port will be scanned for again next time.
TEST_F(ConnectTest, AFoundPortThatCannotBeSavedIsReportedInTheHostsOutput) {
  // This test holds an exclusive flock on the INI for the whole connect, so the driver's save of
  // the found port 5 cannot take place. Open still returns 1, the INI keeps ComPort=3, and the
  // host's output names the file it could not write.
  StartEmulator(5);
  prefix.WriteIni("[Settings]\r\nComPort=3\r\n");
  const platform::UniqueFd holder(::open(prefix.iniPath().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nComPort=3\r\n");
  EXPECT_THAT(host.OutputLines(), ::testing::Contains(::testing::HasSubstr(
                                      "Could not save ComPort=5 in C:\\Tavmor\\Vardek.ini")));
}

TEST_F(ConnectTest, PortZeroGoesStraightToTheScan) {
  StartEmulator(2);
  ASSERT_EQ(link.Open(0, kSpeed), 1);
  EXPECT_THAT(host.WindowTexts(), ElementsAreArray(Connecting({1, 2})));
}

// There are 15 attempts: COM3 first, then the full scan from COM1 to COM14. There are 14 pauses,
// one for each failed scan port, because the first attempt has none and no connect init is
// reached. The link stays disconnected and its window is still destroyed.
TEST_F(ConnectTest, NoEmulatorTriesEveryPortAndWritesNothing) {
  prefix.WriteIni("[Settings]\r\nComPort=3\r\n");
  EXPECT_EQ(link.Open(kPort, kSpeed), 0);
  EXPECT_THAT(host.WindowTexts(),
              ElementsAreArray(Connecting({3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})));
  EXPECT_THAT(SleepsOf(200), ::testing::SizeIs(14));
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nComPort=3\r\n");
  EXPECT_EQ(link.IsDisconnected(), 1);
  EXPECT_TRUE(host.Windows().at(0).destroyed);
  EXPECT_FALSE(std::filesystem::exists(prefix.project() / "CmdLog_Tavmor Driver.txt"));
}

TEST_F(ConnectTest, FreshEmulatorIsInitialisedOthersOnlyConfirmed) {
  sim::EmulatorStandIn& emulator = StartEmulator();
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);
  // Each connect ends by clearing breakpoints that an earlier session may have left armed.
  EXPECT_THAT(Commands(),
              ElementsAre(CMD_CONNECT, CMD_CONNECT_INIT, CMD_CONNECT_DONE, CMD_CLEAR_BREAKS));
  link.Close();
  emulator.ClearRequests();
  ASSERT_EQ(link.Open(kPort, kSpeed), 1);  // the emulator remembers the first connect
  EXPECT_THAT(Commands(), ElementsAre(CMD_CONNECT, CMD_CONNECT_DONE, CMD_CLEAR_BREAKS));
}

// COM1 opens but never answers, and the transfer limit is lowered before the scan. The scan moves
// on to COM2 without a message box and without setting targetLost or lostMessageShown, so silence
// from a scanned port does not count as a lost target.
TEST_F(ConnectTest, APortThatOpensButDoesNotAnswerIsNoLostTarget) {
  test::PtyPort dead(prefix.root(), 1);  // opens, never answers
  StartEmulator(2);
  test::LinkProbe::SetTransferLimit(link.serial(), 100);
  ASSERT_EQ(link.Open(0, kSpeed), 1);
  EXPECT_THAT(host.WindowTexts(), ElementsAreArray(Connecting({1, 2})));
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_EQ(LinkEnvironment().targetLost, 0);
  EXPECT_EQ(LinkEnvironment().lostMessageShown, 0);
}

// Close sends exactly one CMD_DISCONNECT and prints a line of 48 spaces followed by "Target
// Closed.". The second Close sends no frame, because the link already reports itself disconnected.
TEST_F(ConnectTest, CloseSaysGoodbyeAndReleasesThePort) {
  sim::EmulatorStandIn& emulator = Connected();
  link.Close();
  EXPECT_THAT(Commands(), ElementsAre(CMD_DISCONNECT));
  EXPECT_EQ(link.IsDisconnected(), 1);
  EXPECT_THAT(host.OutputLines(), ElementsAre(std::string(48, ' '), "Target Closed."));
  emulator.ClearRequests();
  link.Close();  // closing again sends nothing
  EXPECT_THAT(Commands(), IsEmpty());
}

// The emulator has hung up before Close. Close still marks the link disconnected, with no box and
// targetLost left at 0, unlike a hang-up met during an exchange (AHungUpEmulatorIsALostTarget).
TEST_F(ConnectTest, ClosingAGoneEmulatorIsQuiet) {
  sim::EmulatorStandIn& emulator = Connected();
  emulator.HangUp();
  link.Close();
  EXPECT_EQ(link.IsDisconnected(), 1);
  EXPECT_THAT(host.MessageBoxes(), IsEmpty());
  EXPECT_EQ(LinkEnvironment().targetLost, 0);
}

}  // namespace
}  // namespace vardek
