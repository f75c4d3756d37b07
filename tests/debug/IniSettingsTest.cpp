// The host's edits of the driver's configuration file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "debug/IniSettings.h"

namespace vardek::debug {
namespace {

class IniSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::path(testing::TempDir()) / ("vardek-ini-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    file = IniFileIn(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string Text() const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::filesystem::path folder, file;
};

TEST_F(IniSettingsTest, CreatesFolderFileAndSection) {
  EXPECT_TRUE(SetIniValue(file, "Settings", "ComPort", "3"));
  EXPECT_EQ(file, folder / "drive_c/Tavmor/Vardek.ini");
  EXPECT_EQ(Text(), "[Settings]\r\nComPort=3\r\n");
}

TEST_F(IniSettingsTest, ChangesOneKeyInPlaceWithoutRegardToCaseAndKeepsTheRest) {
  Write("; note\n[settings]\ncomport = 5\nBaudRate=9600\n\n[UserSettings]\nDisValidOnly=1\n");
  EXPECT_TRUE(SetIniValue(file, "Settings", "ComPort", "3"));
  EXPECT_TRUE(SetIniValue(file, "Settings", "DebugType", "1"));
  EXPECT_TRUE(SetIniValue(file, "UserSettings", "Other", "2"));
  EXPECT_EQ(Text(),
            "; note\n[settings]\nComPort=3\nBaudRate=9600\nDebugType=1\n\n[UserSettings]\n"
            "DisValidOnly=1\nOther=2\n");
  EXPECT_EQ(GetIniValue(file, "SETTINGS", "baudrate"), "9600");
  EXPECT_FALSE(GetIniValue(file, "Settings", "LogCmd"));
}

TEST_F(IniSettingsTest, KeepsWindowsLineEnds) {
  Write("[Settings]\r\nComPort=5\r\n");
  SetIniValue(file, "Settings", "ComPort", "7");
  EXPECT_EQ(Text(), "[Settings]\r\nComPort=7\r\n");
  EXPECT_EQ(ComPortIn(folder, 7), folder / "dosdevices/com7");
}

}  // namespace
}  // namespace vardek::debug
