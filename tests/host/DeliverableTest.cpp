// Both built deliverables, loaded as the host loads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"

namespace vardek {
namespace {

using ::testing::ElementsAre;

// Loads each built deliverable the way the host does and checks both a full session and the state
// a fresh load starts in. The suite runs every test once per deliverable, each paired with the
// connect address the emulator should see from that build. The first test leaves a wrong port in
// the ini and a slow baud rate in the options, so the driver must find the emulator on port 6 and
// write the port and its new options back. The second test checks that a copy left in the ended
// state does not carry over to the next load.
struct Deliverable {
  const char* path;
  std::uint32_t connectAddress;
};

// This lets gtest print a parameter by its path.
void PrintTo(const Deliverable& d, std::ostream* out) { *out << d.path; }

class DeliverableTest : public ::testing::TestWithParam<Deliverable> {
 protected:
  // Loading uses EXPECT rather than ASSERT because this returns a value; callers assert on the
  // result themselves.
  std::unique_ptr<hoststub::DriverLibrary> Load() {
    std::string error;
    auto driver = hoststub::DriverLibrary::Load(GetParam().path, true, &error);
    EXPECT_NE(driver, nullptr) << error;
    return driver;
  }
  test::TempPrefix prefix;
};

TEST_P(DeliverableTest, FindsTheEmulatorOnAScannedPortAndEndsTheSession) {
  sim::TargetModel model;
  sim::EmulatorOptions options;
  options.prefix = prefix.root();
  options.comPort = 6;
  // The emulator listens on port 6, while the ini below names port 3 and the options name -S4.
  sim::EmulatorStandIn emulator(model, options);
  auto driver = Load();
  ASSERT_NE(driver, nullptr);
  hoststub::HostStandIn host(*driver);
  prefix.WriteIni("[Settings]\r\nComPort=3\r\nLogCmd=1\r\n");
  host.SetUp(prefix.project().string(), "-S4 -B9600 -O1792");
  // Capability query 2 answers 8051 even before a session starts.
  EXPECT_EQ(driver->DllUv3Cap(2, nullptr), 8051U);
  EXPECT_EQ(host.StartSession(), 0U);
  EXPECT_THAT(host.OutputLines(), ElementsAre("Init target successfully."));
  EXPECT_EQ(emulator.LastConnectAddress(), GetParam().connectAddress);
  // The port the driver found is saved back to the ini.
  EXPECT_NE(prefix.ReadIni().find("ComPort=6"), std::string::npos);
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 0);
  // Requests are cleared so that the last one seen after EndSession is one that the ending sent.
  emulator.ClearRequests();
  EXPECT_EQ(host.EndSession(), 0U);
  ASSERT_FALSE(emulator.Requests().empty());
  EXPECT_EQ(emulator.Requests().back().command, 255);  // the farewell
  EXPECT_EQ(host.CountMessages(VARDEK_MSG_TARGET_GONE), 1);
  // After the session, the options carry the port found, baud 115200, and -O1792 unchanged.
  EXPECT_STREQ(host.enumRecord().options, "-S6 -B115200 -O1792");
  // LogCmd=1 in the ini makes the driver write a command log into the project directory.
  EXPECT_TRUE(std::filesystem::exists(prefix.project() / "CmdLog_Tavmor Driver.txt"));
  // Stepping after the session has ended returns 0.
  EXPECT_EQ(driver->AG_GoStep(4, 0, nullptr), 0U);
}

TEST_P(DeliverableTest, EveryLoadStartsWithTheLoadTimeState) {
  auto first = Load();
  ASSERT_NE(first, nullptr);
  prefix.WriteIni("[Settings]\r\nDebugType=7\r\n");  // no link: the session needs no target
  {
    hoststub::HostStandIn host(*first);
    host.SetUp(prefix.project().string());
    host.StartSession();
    host.EndSession();  // the first copy is now in the ended state
    AddressRecord address{0xF0000000, 0};
    std::uint8_t buffer[4];
    // In the ended state a memory read is refused with 1.
    EXPECT_EQ(first->AG_MemAcc(1, buffer, &address, 4), 1U);
  }
  auto second = Load();
  ASSERT_NE(second, nullptr);
  hoststub::HostStandIn host(*second);
  host.SetUp(prefix.project().string());
  AddressRecord address{0xF0000000, 0};
  std::uint8_t buffer[4];
  // Served, not refused: with no link yet the read reports its error address.
  EXPECT_EQ(second->AG_MemAcc(1, buffer, &address, 4), 2U);
  // The reported error address is the requested address.
  EXPECT_EQ(address.errorAddress, 0xF0000000U);
}

INSTANTIATE_TEST_SUITE_P(Both, DeliverableTest,
                         ::testing::Values(Deliverable{VARDEK_DRIVER_5V, 0x10000000},
                                           Deliverable{VARDEK_DRIVER_3V3, 0}),
                         [](const auto& info) {
                           // The names follow the order of the Values list, with index 0 being the
                           // 5 V build.
                           return std::string(info.index == 0 ? "Vardek_5V" : "Vardek_3V3");
                         });

}  // namespace
}  // namespace vardek
