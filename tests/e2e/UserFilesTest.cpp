// vardek-debug among the user's files: its work folder under the temporary folder, and the
// project file in a project folder that others may write into. Nothing of the user's is
// deleted, followed or emptied; what cannot be done is said.
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "DebuggerProcess.h"

namespace vardek::e2e {
namespace {

// Appends to a variable of the environment that vardek-debug starts with.
void AddToEnvironment(const char* name, const std::string& value, const char* separator) {
  const char* old = std::getenv(name);
  const std::string joined = old != nullptr && *old != '\0' ? std::string(old) + separator + value : value;
  ::setenv(name, joined.c_str(), 1);
}

std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class UserFilesTest : public DebuggerSession {
 protected:
  void SetUp() override {
    DebuggerSession::SetUp();
    std::filesystem::create_directories(project);
  }
};

TEST_F(UserFilesTest, WithoutAWorkFolderTheRunStopsAndTheTemporaryFolderKeepsItsFiles) {
  const auto temporary = root / "tmp";
  std::filesystem::create_directories(temporary);
  std::ofstream(temporary / "mine.txt") << "the user's";
  struct Case {
    const char* what;
    std::filesystem::path tmpdir;
    bool fullDisk;
  };
  const Case cases[] = {
      {"a temporary folder that is not there", root / "nonexistent", false},
      {"a full file system", temporary, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DebuggerRun run = Run("quit\n", {}, std::chrono::seconds(30), [&] {
      ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
      if (!c.fullDisk) return;
      AddToEnvironment("LD_PRELOAD", VARDEK_FULL_DISK_LIBRARY, ":");
      // A sanitizer's runtime wants to come first; the preloaded one is plain.
      AddToEnvironment("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
    });
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_NE(run.err.find("vardek-debug: cannot make a work folder"), std::string::npos)
        << Describe(run);
    EXPECT_EQ(Names(temporary), std::vector<std::string>{"mine.txt"});
    EXPECT_EQ(ReadFile(temporary / "mine.txt"), "the user's");
  }
}

}  // namespace
}  // namespace vardek::e2e
