// The target processes the debugger starts: in a process group of their own, with the signals
// the debugger handles or ignores as a new program has them, reaped as soon as they end, and
// ended as a group.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "debug/TargetProcess.h"
#include "tests/support/TempFolder.h"

namespace vardek::debug {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// State and process group from /proc; state 0 when there is no such process.
struct ProcessInfo {
  char state = 0;
  pid_t group = 0;
};

ProcessInfo InfoOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  ProcessInfo info;
  int parent = 0;
  if (close == std::string::npos ||
      std::sscanf(stat.c_str() + close + 2, "%c %d %d", &info.state, &parent, &info.group) != 3)
    return {};
  return info;
}

bool Live(pid_t pid) {
  const char state = InfoOf(pid).state;
  return state != 0 && state != 'Z' && state != 'X';
}

// Children of this process, running or ended and not reaped.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    char state = 0;
    int parent = 0;
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &parent) == 2 &&
        parent == ::getpid())
      children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Live(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class TargetProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // orphaned grandchildren come here, to be seen
  }
  void TearDown() override {
    // The orphaned grandchildren that came here: none may stay a zombie for the next test.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // A shell that reports itself and a child of its own, then waits.
  std::optional<std::string> StartFamily(TargetProcess& process) {
    return TargetProcess::Start(process, "/bin/sh", {"-c", "sleep 30 & echo family $$ $!; wait"},
                                folder / "family.log");
  }
  std::pair<pid_t, pid_t> Family(const TargetProcess& process) {
    const auto line = process.LineAfter("family ", 5s);
    if (!line) return {0, 0};
    int shell = 0, child = 0;
    std::sscanf(line->c_str(), "%d %d", &shell, &child);
    return {shell, child};
  }

  const test::TempFolder temp{"vardek-target-process"};
  const std::filesystem::path folder = temp.path();
};

TEST_F(TargetProcessTest, RunsInAGroupOfItsOwnWithNothingBlockedOrIgnored) {
  ::signal(SIGPIPE, SIG_IGN);  // as the debugger does
  ::signal(SIGXFSZ, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  TargetProcess process;
  ASSERT_FALSE(StartFamily(process));
  TargetProcess masks;
  ASSERT_FALSE(TargetProcess::Start(
      masks, "/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, folder / "masks.log"));
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  const auto [shell, child] = Family(process);
  ASSERT_GT(shell, 0) << process.Log();
  EXPECT_EQ(InfoOf(shell).group, shell) << "Ctrl-C on the debugger's terminal must not reach it";
  EXPECT_NE(InfoOf(shell).group, ::getpgrp());
  EXPECT_EQ(InfoOf(child).group, shell);
  ASSERT_TRUE(masks.WaitForLine("SigIgn", 5s)) << masks.Log();
  const std::string log = masks.Log();
  for (const char* field : {"SigBlk:", "SigIgn:"}) {
    const auto at = log.find(field);
    ASSERT_NE(at, std::string::npos) << log;
    const unsigned long long mask = std::stoull(log.substr(at + 7), nullptr, 16);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGXFSZ})
      EXPECT_EQ(mask & (1ULL << (signal - 1)), 0u) << field << " signal " << signal << "\n" << log;
  }
}

TEST_F(TargetProcessTest, EndingItEndsItsWholeGroup) {
  for (const bool atOnce : {false, true}) {
    TargetProcess process;
    ASSERT_FALSE(StartFamily(process));
    const auto [shell, child] = Family(process);
    ASSERT_GT(child, 0) << process.Log();
    if (atOnce)
      EndTargetProcessesNow();
    else
      process.Stop();
    EXPECT_TRUE(EndsWithin(shell, 5s)) << (atOnce ? "at once" : "Stop");
    EXPECT_TRUE(EndsWithin(child, 5s)) << (atOnce ? "at once" : "Stop");
    process.Stop();
    EXPECT_FALSE(process.Running());
  }
}

TEST_F(TargetProcessTest, AMissingProgramOrDeviceIsNamed) {
  TargetProcess process;
  const auto missing = TargetProcess::Start(process, folder / "vardek-nothing", {}, folder / "log");
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->find("vardek-nothing"), std::string::npos) << *missing;
  const auto device = LinkComPort(folder / "prefix", 3, "/dev/ttyVARDEK9");
  ASSERT_TRUE(device);
  EXPECT_EQ(*device, "no device /dev/ttyVARDEK9");
}

// A peer that ends with its connection must not stay a zombie until the next connect.
TEST_F(TargetProcessTest, AProcessThatEndsIsReapedWithoutBeingAsked) {
  TargetProcess process;
  ASSERT_FALSE(TargetProcess::Start(process, "/bin/true", {}, folder / "true.log"));
  // Ends at once; the bound is only for a loaded machine. A zombie stays a child for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Children().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(Children().empty());
  EXPECT_FALSE(process.Running());
}

TEST_F(TargetProcessTest, StopEndsAProcessThatRuns) {
  TargetProcess process;
  ASSERT_FALSE(TargetProcess::Start(process, "/bin/sleep", {"60"}, folder / "sleep.log"));
  EXPECT_TRUE(process.Running());
  process.Stop();
  EXPECT_FALSE(process.Running());
  EXPECT_TRUE(Children().empty());
}

}  // namespace
}  // namespace vardek::debug
