// vardek-debug among the user's files: its work folder under the temporary folder, and the
// project file in a project folder that others may write into. Nothing of the user's is
// deleted, followed or emptied; what cannot be done is said.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "DebuggerProcess.h"

namespace vardek::e2e {
namespace {

// Appends to a variable of the environment that vardek-debug starts with.
void AddToEnvironment(const char* name, const std::string& value, const char* separator) {
  const char* old = std::getenv(name);
  const std::string joined =
      old != nullptr && *old != '\0' ? std::string(old) + separator + value : value;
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
  std::filesystem::path OptionFile() const { return project / "vardek-project.opt"; }
  // A run that writes the option text without a target: the flash download setup taken.
  DebuggerRun SaveOptions(const std::function<void()>& inChild = {}) {
    return Run("flashsetup\nok\n", {"--cosim", "--no-peer"}, std::chrono::seconds(30), inChild);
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

// Another user may put a link or a pipe under the project file's name in a shared folder: the
// run neither waits on it nor writes through it, and says why it kept no option text.
TEST_F(UserFilesTest, AProjectFileThatIsNoRegularFileIsLeftAloneAndNamed) {
  const auto victim = root / "victim.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::filesystem::file_type type;
  };
  const Case cases[] = {
      {"a link to someone's file", [&] { std::filesystem::create_symlink(victim, OptionFile()); },
       std::filesystem::file_type::symlink},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(OptionFile().c_str(), 0666), 0); },
       std::filesystem::file_type::fifo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(OptionFile());
    std::ofstream(victim, std::ios::trunc) << "-S9 -B1 -O0\n";
    c.plant();
    const DebuggerRun run = SaveOptions();
    EXPECT_EQ(run.status, 0) << Describe(run);
    const std::string name = OptionFile().string();
    EXPECT_NE(run.out.find("warning: cannot read " + name + ": not a regular file"),
              std::string::npos)
        << Describe(run);
    EXPECT_NE(run.out.find("warning: cannot write " + name + ": not a regular file"),
              std::string::npos)
        << Describe(run);
    EXPECT_EQ(std::filesystem::symlink_status(OptionFile()).type(), c.type);
    EXPECT_EQ(ReadFile(victim), "-S9 -B1 -O0\n");
  }
}

// Under a file-size limit the new text cannot be written: the old one stays, whole.
TEST_F(UserFilesTest, AProjectFileThatCannotBeWrittenKeepsItsOldText) {
  std::ofstream(OptionFile()) << "-S3 -B9600 -O1792\n";
  const DebuggerRun run = SaveOptions([] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(ReadFile(OptionFile()), "-S3 -B9600 -O1792\n");
  EXPECT_EQ(Names(project), std::vector<std::string>{"vardek-project.opt"});
}

}  // namespace
}  // namespace vardek::e2e
