// Both deliverables with DebugType 1, loaded as the host loads them, against the peer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/cosim/CoSimPeer.h"

namespace vardek {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Command names in the order the peer recorded them.
std::vector<std::string> Names(const sim::CoSimPeer& peer) {
  std::vector<std::string> names;
  for (const auto& c : peer.Commands()) names.emplace_back(sim::CommandName(c.code));
  return names;
}

// The parameter is the path of the driver library under test; prefix gives each test its own
// project folder and configuration file.
class DeliverableCoSimTest : public ::testing::TestWithParam<const char*> {
 protected:
  test::TempPrefix prefix;
};

TEST_P(DeliverableCoSimTest, ASessionServesThePeerResetsTheTargetAndEnds) {
  const int port = sim::FreeLoopbackPort();
  sim::TargetModel model;
  sim::CoSimOptions options;
  options.port = port;
  sim::CoSimPeer peer(model, options);
  std::string error;
  auto driver = hoststub::DriverLibrary::Load(GetParam(), true, &error);
  ASSERT_NE(driver, nullptr) << error;
  hoststub::HostStandIn host(*driver);
  // ComPort carries the peer's loopback TCP port. LogCmd=1 goes with the command log that is read
  // at the end of the test.
  prefix.WriteIni("[Settings]\r\nDebugType=1\r\nComPort=" + std::to_string(port) +
                  "\r\nLogCmd=1\r\n");
  host.SetUp(prefix.project().string(), "-S1 -B115200 -O1792");
  ASSERT_EQ(host.StartSession(), 0U);
  EXPECT_THAT(host.OutputLines(), Contains("Init target successfully."));
  EXPECT_THAT(host.OutputLines(), Contains("ToClient:5 - FromClient:3"));
  EXPECT_THAT(host.OutputLines(), Contains(HasSubstr("Serving: ")));
  EXPECT_EQ(peer.Greeting(), "Hello");
  // Opening the session sends exactly two RESETs and then a STOP.
  EXPECT_THAT(Names(peer), ElementsAre("RESET", "RESET", "STOP"));

  // Clears the records so that only the commands sent by the following Init are checked.
  peer.ClearRecords();
  EXPECT_EQ(host.Init(0x40D), 0U);  // the target reset goes to the peer
  // A superset check, because the reset may bring other commands besides RESET and STOP.
  EXPECT_THAT(Names(peer), ::testing::IsSupersetOf({"RESET", "STOP"}));

  EXPECT_EQ(host.EndSession(), 0U);
  // The peer ends once the session closes the link; the five-second bound keeps a hung peer from
  // stalling the test.
  EXPECT_TRUE(peer.WaitUntilFinished(std::chrono::seconds(5)));
  EXPECT_THAT(host.OutputLines(), Contains("Server stopped."));
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 1);
  const std::string log = test::TempPrefix::ReadFile(prefix.project() / "CmdLog_Tavmor Driver.txt");
  EXPECT_NE(log.find("RunReset..."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Both, DeliverableCoSimTest,
                         ::testing::Values(VARDEK_DRIVER_5V, VARDEK_DRIVER_3V3),
                         [](const auto& info) {
                           // Names the instances by index: 0 is Vardek_5V and 1 is Vardek_3V3.
                           return std::string(info.index == 0 ? "Vardek_5V" : "Vardek_3V3");
                         });

}  // namespace
}  // namespace vardek
