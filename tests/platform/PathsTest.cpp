/*
 * Tests how drive-letter paths map onto host paths, plus the folder joining and folder creation
 * helpers. Off Windows, a TempPrefix moves each drive letter to a drive_x folder under its root,
 * while a plain POSIX path only has its backslashes turned into slashes. On Windows, paths come
 * back as native paths and the prefix changes nothing.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "TempPrefix.h"

namespace vardek::platform {
namespace {

#if !defined(_WIN32)
TEST(PathsTest, DrivePathsLiveUnderThePrefix) {
  test::TempPrefix prefix;
  // Both sides go through lexically_normal so the comparison does not hang on how separators are
  // spelled.
  const auto under = [&](const char* rest) { return (prefix.root() / rest).lexically_normal(); };
  EXPECT_EQ(MapPath("C:\\Tavmor\\Vardek.ini").lexically_normal(),
            under("drive_c/Tavmor/Vardek.ini"));
  // A lower-case drive letter and forward slashes reach the same drive_c folder as the upper-case,
  // backslashed form above.
  EXPECT_EQ(MapPath("c:/Tavmor/Vardek.ini").lexically_normal(), under("drive_c/Tavmor/Vardek.ini"));
  EXPECT_EQ(MapPath("D:\\x").lexically_normal(), under("drive_d/x"));
}
#endif

#if defined(_WIN32)
TEST(PathsTest, TheDrivesAreTheSystems) {
  test::TempPrefix prefix;  // a prefix moves nothing on Windows
  EXPECT_EQ(MapPath("C:/Tavmor/Vardek.ini"), std::filesystem::path(L"C:\\Tavmor\\Vardek.ini"));
  EXPECT_EQ(MapPath("D:\\x"), std::filesystem::path(L"D:\\x"));
}
#else
TEST(PathsTest, ProjectPathsKeepTheirFolders) {
  EXPECT_EQ(MapPath("/home/u/project\\CmdLog.txt"), "/home/u/project/CmdLog.txt");
}

TEST(PathsTest, PrefixDefaultsToDotVardekInHome) {
  test::TempPrefix prefix;
  // HOME is saved so it can be put back; an unset HOME comes back as an empty value rather than
  // unset.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  test::UnsetEnv("VARDEK_PREFIX");
  test::SetEnv("HOME", "/home/someone");
  EXPECT_EQ(PrefixRoot(), "/home/someone/.vardek");
  test::SetEnv("HOME", home);
}
#endif

TEST(PathsTest, JoinFolderPutsExactlyOneSeparator) {
  EXPECT_EQ(JoinFolder("C:\\Proj", "log.txt"), "C:\\Proj\\log.txt");
  EXPECT_EQ(JoinFolder("C:\\Proj\\", "log.txt"), "C:\\Proj\\log.txt");
  EXPECT_EQ(JoinFolder("/tmp/proj/", "log.txt"), "/tmp/proj/log.txt");
  // An empty folder still gets the one backslash, so the result starts at the root.
  EXPECT_EQ(JoinFolder("", "log.txt"), "\\log.txt");
}

TEST(PathsTest, CreateFolderAndFileExists) {
  test::TempPrefix prefix;
  EXPECT_FALSE(FileExists("C:\\Tavmor"));
#if !defined(_WIN32)
  // The test makes drive_c itself, so CreateFolder has only the Tavmor level to make inside it.
  std::filesystem::create_directories(prefix.root() / "drive_c");
#endif
  CreateFolder("C:\\Tavmor");
  EXPECT_TRUE(FileExists("C:\\Tavmor"));
  CreateFolder("C:\\Tavmor");  // an existing folder is no error
  EXPECT_TRUE(FileExists("C:\\Tavmor"));
}

}  // namespace
}  // namespace vardek::platform
