/*
 * Checks how LoadSettings fills the shared settings record from the configuration file under a
 * private prefix, which key is read from which section, and how WriteSetting adds keys to a
 * section that is already there. Each test starts from a freshly reset record and a new prefix
 * folder, so no test sees another test's file or values.
 */
#include "ui/DriverSettings.h"

#include <gtest/gtest.h>

#include "TempPrefix.h"
#include "host/OptionText.h"

namespace vardek {
namespace {

class LoadSettingsTest : public ::testing::Test {
 protected:
  // Members are built before the constructor body runs, so the prefix already points VARDEK_PREFIX
  // at a new folder when the shared record is reset here.
  LoadSettingsTest() { DriverSettings().Reset(); }
  test::TempPrefix prefix;
};

TEST_F(LoadSettingsTest, NoFileGivesEveryDefault) {
  LoadSettings();
  const DriverSettingsRecord& s = DriverSettings();
  EXPECT_EQ(s.DebugType, 0);
  // ComPort also fills block.SerialPort, so both read 3 when there is no file.
  EXPECT_EQ(s.ComPort, 3);
  EXPECT_EQ(s.block.SerialPort, 3);
  EXPECT_EQ(s.block.BaudRate, 115200);
  EXPECT_EQ(s.LogCmd, 0);
  EXPECT_EQ(s.bUseFlash, 1);
  EXPECT_EQ(s.bBankSwitch, 0);
  EXPECT_EQ(s.DisValidOnly, 0);
  EXPECT_EQ(s.Xtal, 3);
  EXPECT_EQ(s.BegAdr, 0);
}

TEST_F(LoadSettingsTest, ReadsAllNineKeysFromTheirSections) {
  prefix.WriteIni(
      "[Settings]\r\nDebugType=1\r\nComPort=7\r\nBaudRate=9600\r\nbUseFlash=0\r\n"
      "bBankSwitch=1\r\nXtal=12\r\nBegAdr=256\r\nLogCmd=1\r\n"
      "[UserSettings]\r\nDisValidOnly=1\r\n");
  LoadSettings();
  const DriverSettingsRecord& s = DriverSettings();
  EXPECT_EQ(s.DebugType, 1);
  EXPECT_EQ(s.ComPort, 7);
  EXPECT_EQ(s.block.SerialPort, 7);
  EXPECT_EQ(s.block.BaudRate, 9600);
  EXPECT_EQ(s.bUseFlash, 0);
  EXPECT_EQ(s.bBankSwitch, 1);
  EXPECT_EQ(s.Xtal, 12);
  EXPECT_EQ(s.BegAdr, 256);
  EXPECT_EQ(s.DisValidOnly, 1);
  EXPECT_EQ(s.LogCmd, 1);
}

TEST_F(LoadSettingsTest, LogCmdInALowerCaseSectionIsRead) {
  prefix.WriteIni("[settings]\nLogCmd=1\n");
  LoadSettings();
  EXPECT_EQ(DriverSettings().LogCmd, 1);
}

// The option text asks for port 9 and speed 9600, but LoadSettings puts back the file's values,
// here the defaults 3 and 115200. The options bits 7 come only from the option text, so they stay.
TEST_F(LoadSettingsTest, FileReplacesPortAndSpeedOfTheOptionText) {
  ParseOptionString("Target 1", "-S9 -B9600 -O7");
  LoadSettings();
  EXPECT_EQ(DriverSettings().block.SerialPort, 3);
  EXPECT_EQ(DriverSettings().block.BaudRate, 115200);
  EXPECT_EQ(DriverSettings().block.Options, 7U);  // options live in the option text alone
}

// The lower-case "settings" still lands in the existing [Settings] section. Both new keys are
// appended after ComPort with CRLF endings, and -5 is written in decimal with its sign.
TEST_F(LoadSettingsTest, WriteSettingUsesDecimalAndKeepsOneSection) {
  prefix.WriteIni("[Settings]\r\nComPort=3\r\n");
  WriteSetting("settings", "LogCmd", 1);
  WriteSetting(kSettingsSection, "BegAdr", -5);
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nComPort=3\r\nLogCmd=1\r\nBegAdr=-5\r\n");
}

}  // namespace
}  // namespace vardek
