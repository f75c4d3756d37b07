// vardek-debug leaves no stand-in running, whatever ends it: a form line it once choked on,
// the signals that end a program (a closed terminal, a kill, an abort after an error nobody
// caught).
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "FaultHarness.h"

namespace vardek::e2e {
namespace {

class ExitTest : public ProcessCheckedSession {
 protected:
  void SetUp() override {
    ProcessCheckedSession::SetUp();
    // The signals below would leave core files behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
  std::vector<std::string> HostArgs(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--prefix", prefix.string(), "--project", project.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(ExitTest, AFieldEmptiedInTheSettingsFormIsRefusedAndTheDebuggerGoesOn) {
  const auto script = root / "settings.vdb";
  // "1010 " empties the baud rate: the driver's check refuses it, the user types another.
  std::ofstream(script) << "settings\n1010 \n1010 57600\nok\n";
  HostProcess host(root, HostArgs({"--batch", script.string()}));
  ASSERT_EQ(host.Finish(Millis(30000)), 0) << host.Describe();
  const std::string out = host.Out();
  EXPECT_NE(out.find("Please enter an integer."), std::string::npos) << out;
  EXPECT_NE(out.find("Settings taken; option text \"-S3 -B57600 -O1792\""), std::string::npos)
      << out;
}

class FatalSignalTest : public ExitTest, public testing::WithParamInterface<int> {};

TEST_P(FatalSignalTest, TheEmulatorStandInEndsWithTheDebugger) {
  HostProcess host(root, HostArgs());
  host.Send("connect");
  ASSERT_TRUE(host.Await("Init target successfully.", Millis(20000))) << host.Describe();
  ASSERT_TRUE(host.Child("vardek-emu").has_value()) << host.Describe();
  ::kill(host.pid(), GetParam());
  EXPECT_EQ(host.Finish(Millis(10000)), -1) << "ended by the signal\n" << host.Describe();
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalTest, testing::Values(SIGTERM, SIGHUP, SIGABRT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace vardek::e2e
