// vardek-cosim as a process, against the link().
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "CoverDebugFixture.h"

// posix_spawn gets this process's environment through environ.
extern char** environ;

namespace vardek::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Runs the command through the shell and returns what it wrote to stdout. status gets pclose's
// wait status, to be read with WEXITSTATUS, or -1 if popen failed.
std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  status = pipe != nullptr ? ::pclose(pipe) : -1;
  return output;
}

class ProcessTest : public CoverDebugFixture {
 protected:
  // A child that is still running is ended with SIGTERM and reaped. ExitStatus sets pid_ to -1
  // once it has reaped the child, so an ended child is not signalled.
  ~ProcessTest() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void Spawn(std::vector<std::string> args) {
    // Prepends the executable and the fixture's port. argv points into the strings of args, which
    // live until posix_spawn returns.
    args.insert(args.begin(), {VARDEK_COSIM_EXECUTABLE, "--port", std::to_string(port)});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  }
  // The exit status once the process ended by itself, or -1.
  int ExitStatus() {
    // Polls with WNOHANG up to 500 times, 10 ms apart (about 5 s). Returns -1 if the process is
    // still running then or was ended by a signal.
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  pid_t pid_ = -1;
};

TEST_F(ProcessTest, HelpAndUsageErrors) {
  int status = 0;
  // --help exits with 0. An unknown fault kind and a missing --port both exit with 2. 2>&1 lets
  // the stderr error text be matched.
  EXPECT_THAT(RunCommand(std::string(VARDEK_COSIM_EXECUTABLE) + " --help", status),
              HasSubstr("Usage: vardek-cosim --port N"));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_THAT(
      RunCommand(std::string(VARDEK_COSIM_EXECUTABLE) + " --port 1 --fault fast 2>&1", status),
      HasSubstr("unknown fault kind 'fast'"));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  RunCommand(std::string(VARDEK_COSIM_EXECUTABLE) + " 2>&1", status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST_F(ProcessTest, ServesTheLinkWithExtraSignalsAndEndsWhenTheLinkCloses) {
  // With --extra-signals the process declares 7 and 5 signals. The slow fault keeps the first two
  // answers late.
  Spawn({"--extra-signals", "--fault", "slow,answers=2,delay=5"});
  ASSERT_EQ(link().Open(port, 0), 1);
  EXPECT_THAT(Shown(), Contains("ToClient:7 - FromClient:5"));
  const Bytes bytes{0x11, 0x80, 0x7F};
  // Three bytes written to address 0x50 must read back unchanged through the process.
  ASSERT_EQ(link().WriteInData(0x50, 3, bytes.data()), 1);
  Bytes back(3);
  ASSERT_EQ(link().ReadInData(0x50, 3, back.data()), 1);
  EXPECT_EQ(back, bytes);
  // Closing the link must end the process by itself with exit status 0.
  link().Close();
  EXPECT_EQ(ExitStatus(), 0);
}

TEST_F(ProcessTest, ADroppedConnectionFailsTheOpen) {
  // The opening's reset takes at least three lines (RESET, RESET, STOP), more when the peer's
  // acknowledgements come late: a drop at the third is always inside the opening.
  Spawn({"--fault", "drop,after=2"});
  // On failure the shown lines are printed to help diagnose which step dropped.
  EXPECT_EQ(link().Open(port, 0), 0) << ::testing::PrintToString(Shown());
  EXPECT_EQ(link().IsDisconnected(), 1);
  // A dropped connection still ends the process normally with status 0.
  EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
}  // namespace vardek::test
