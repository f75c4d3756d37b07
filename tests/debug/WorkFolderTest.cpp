/*
 * Tests for WorkFolder::Create, which returns either a WorkFolder or a string giving the reason it
 * could not make one. The fixture points TMPDIR at a folder inside its own TempPrefix and restores
 * it afterwards. The first test checks that a work folder is made directly under TMPDIR and that
 * it removes its own files when it goes. It also checks that the folder itself stays only when
 * some other file was put inside it.
 */
#include "debug/WorkFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Environment.h"
#include "TempPrefix.h"

namespace vardek::debug {
namespace {

// The work folder is made under TMPDIR, which the test points at a folder of its own.
class WorkFolderTest : public ::testing::Test {
 protected:
  // Keep any earlier TMPDIR before replacing it, and create the tmp folder so that Create finds an
  // existing directory.
  WorkFolderTest() {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    test::SetEnv("TMPDIR", (prefix_.root() / "tmp").string());
    std::filesystem::create_directories(prefix_.root() / "tmp");
  }
  // Restore TMPDIR for later tests, or unset it when it was unset before.
  ~WorkFolderTest() override {
    if (saved_)
      test::SetEnv("TMPDIR", *saved_);
    else
      test::UnsetEnv("TMPDIR");
  }
  test::TempPrefix prefix_;
  std::optional<std::string> saved_;
};

TEST_F(WorkFolderTest, GoesWithItsOwnFilesAndLeavesAnythingElse) {
  for (const bool otherFile : {false, true}) {
    SCOPED_TRACE(otherFile ? "someone else's file inside" : "only its own files");
    std::filesystem::path folder;
    {
      auto made = WorkFolder::Create();
      // gtest streams this message only when the assertion fails, so std::get of the string runs
      // only when the variant holds one.
      ASSERT_TRUE(std::holds_alternative<WorkFolder>(made)) << std::get<std::string>(made);
      WorkFolder& work = std::get<WorkFolder>(made);
      folder = work.path();
      EXPECT_EQ(folder.parent_path(), prefix_.root() / "tmp");
      std::ofstream(work.File("vardek-emu.log")) << "log";
      // A name handed out but never written must not stop the folder from being removed when only
      // its own files were there.
      work.File("never-written.log");
      if (otherFile) std::ofstream(folder / "other.txt") << "kept";
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "vardek-emu.log"));
    EXPECT_EQ(std::filesystem::exists(folder), otherFile);
    if (otherFile) {
      EXPECT_EQ(test::TempPrefix::ReadFile(folder / "other.txt"), "kept");
    }
  }
}

// The first path does not exist; the second names a file, which the loop writes before pointing
// TMPDIR at it.
TEST_F(WorkFolderTest, NoUsableTemporaryFolderGivesAReasonNotAFolder) {
  for (const std::string& tmpdir :
       {(prefix_.root() / "gone").string(), (prefix_.root() / "project").string() + "/file"}) {
    SCOPED_TRACE(tmpdir);
    if (tmpdir.ends_with("/file")) std::ofstream(tmpdir) << "a file";
    test::SetEnv("TMPDIR", tmpdir);
    const auto made = WorkFolder::Create();
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    EXPECT_EQ(std::get<std::string>(made).rfind("cannot make a work folder", 0), 0U)
        << std::get<std::string>(made);
  }
}

}  // namespace
}  // namespace vardek::debug
