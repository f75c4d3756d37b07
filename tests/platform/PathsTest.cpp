#include "platform/Paths.h"

#include <gtest/gtest.h>

#include "TempPrefix.h"

namespace vardek::platform {
namespace {

TEST(PathsTest, DrivePathsLiveUnderThePrefix) {
  test::TempPrefix prefix;
  EXPECT_EQ(MapPath("C:\\Tavmor\\Vardek.ini"), prefix.root() / "drive_c/Tavmor/Vardek.ini");
  EXPECT_EQ(MapPath("c:/Tavmor/Vardek.ini"), prefix.root() / "drive_c/Tavmor/Vardek.ini");
  EXPECT_EQ(MapPath("D:\\x"), prefix.root() / "drive_d/x");
  EXPECT_EQ(MapPath("/home/u/project\\CmdLog.txt"), "/home/u/project/CmdLog.txt");
}

TEST(PathsTest, PrefixDefaultsToDotVardekInHome) {
  test::TempPrefix prefix;
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  ::unsetenv("VARDEK_PREFIX");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(PrefixRoot(), "/home/someone/.vardek");
  ::setenv("HOME", home.c_str(), 1);
}

TEST(PathsTest, JoinFolderPutsExactlyOneSeparator) {
  EXPECT_EQ(JoinFolder("C:\\Proj", "log.txt"), "C:\\Proj\\log.txt");
  EXPECT_EQ(JoinFolder("C:\\Proj\\", "log.txt"), "C:\\Proj\\log.txt");
  EXPECT_EQ(JoinFolder("/tmp/proj/", "log.txt"), "/tmp/proj/log.txt");
  EXPECT_EQ(JoinFolder("", "log.txt"), "\\log.txt");
}

TEST(PathsTest, CreateFolderAndFileExists) {
  test::TempPrefix prefix;
  EXPECT_FALSE(FileExists("C:\\Tavmor"));
  std::filesystem::create_directories(prefix.root() / "drive_c");
  CreateFolder("C:\\Tavmor");
  EXPECT_TRUE(FileExists("C:\\Tavmor"));
  CreateFolder("C:\\Tavmor");  // an existing folder is no error
  EXPECT_TRUE(FileExists("C:\\Tavmor"));
}

}  // namespace
}  // namespace vardek::platform
