#include "debug/TargetProcess.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "TempPrefix.h"

namespace vardek::debug {
namespace {

// Children of this process, running or ended and not reaped.
std::vector<int> Children() {
  std::vector<int> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << file.rdbuf();
    const std::string stat = text.str();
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

// A peer that ends with its connection must not stay a zombie until the next connect.
TEST(TargetProcessTest, AProcessThatEndsIsReapedWithoutBeingAsked) {
  test::TempPrefix prefix;
  TargetProcess process;
  ASSERT_EQ(TargetProcess::Start(process, "/bin/true", {}, prefix.root() / "true.log"), std::nullopt);
  // Ends at once; the bound is only for a loaded machine. A zombie stays a child for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Children().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(Children().empty());
}

TEST(TargetProcessTest, StopEndsAProcessThatRuns) {
  test::TempPrefix prefix;
  TargetProcess process;
  ASSERT_EQ(TargetProcess::Start(process, "/bin/sleep", {"60"}, prefix.root() / "sleep.log"),
            std::nullopt);
  EXPECT_TRUE(process.Running());
  process.Stop();
  EXPECT_FALSE(process.Running());
  EXPECT_TRUE(Children().empty());
}

}  // namespace
}  // namespace vardek::debug
