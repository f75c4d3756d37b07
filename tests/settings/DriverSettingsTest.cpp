/*
 * Tests LoadSettings and WriteSetting against an ini file kept in a TempPrefix. The fixture resets
 * the shared settings record before each test, so values from an earlier test cannot leak into the
 * next. Current copies the loaded fields into Loaded so one EXPECT_EQ checks them all, and PrintTo
 * lets gtest print a mismatch field by field.
 */
#include "settings/DriverSettings.h"

#include <gtest/gtest.h>

#include "TempPrefix.h"
#include "host/OptionText.h"

namespace vardek {
namespace {

// The values LoadSettings fills, in one comparable record.
struct Loaded {
  int debugType, comPort, serialPort, baudRate, logCmd, useFlash, bankSwitch, disValidOnly, xtal,
      begAdr;
  // The defaulted C++20 comparison compares every member in order.
  bool operator==(const Loaded&) const = default;
};

void PrintTo(const Loaded& l, std::ostream* out) {
  *out << "DebugType " << l.debugType << ", ComPort " << l.comPort << ", SerialPort "
       << l.serialPort << ", BaudRate " << l.baudRate << ", LogCmd " << l.logCmd << ", bUseFlash "
       << l.useFlash << ", bBankSwitch " << l.bankSwitch << ", DisValidOnly " << l.disValidOnly
       << ", Xtal " << l.xtal << ", BegAdr " << l.begAdr;
}

Loaded Current() {
  const DriverSettingsRecord& s = DriverSettings();
  // SerialPort and BaudRate are read from the nested block, so a key that reaches only the block
  // still shows up in the record.
  return {s.DebugType, s.ComPort,     s.block.SerialPort, s.block.BaudRate, s.LogCmd,
          s.bUseFlash, s.bBankSwitch, s.DisValidOnly,     s.Xtal,           s.BegAdr};
}

class LoadSettingsTest : public ::testing::Test {
 protected:
  LoadSettingsTest() { DriverSettings().Reset(); }
  test::TempPrefix prefix;
};

TEST_F(LoadSettingsTest, NoFileGivesEveryDefault) {
  LoadSettings();
  // Without a file the defaults are port 3 in both places, 115200 baud, flash on and Xtal 3, with
  // all else 0.
  EXPECT_EQ(Current(), (Loaded{0, 3, 3, 115200, 0, 1, 0, 0, 3, 0}));
}

TEST_F(LoadSettingsTest, ReadsAllNineKeysFromTheirSections) {
  prefix.WriteIni(
      "[Settings]\r\nDebugType=1\r\nComPort=7\r\nBaudRate=9600\r\nbUseFlash=0\r\n"
      "bBankSwitch=1\r\nXtal=12\r\nBegAdr=256\r\nLogCmd=1\r\n"
      "[UserSettings]\r\nDisValidOnly=1\r\n");
  LoadSettings();
  // ComPort=7 appears as both comPort and serialPort, so that one key feeds the block's serial
  // port too.
  EXPECT_EQ(Current(), (Loaded{1, 7, 7, 9600, 1, 0, 1, 1, 12, 256}));
}

TEST_F(LoadSettingsTest, LogCmdInALowerCaseSectionIsRead) {
  prefix.WriteIni("[settings]\nLogCmd=1\n");
  LoadSettings();
  EXPECT_EQ(DriverSettings().LogCmd, 1);
}

TEST_F(LoadSettingsTest, FileReplacesPortAndSpeedOfTheOptionText) {
  // After LoadSettings with no file, port and speed are back at 3 and 115200 while the options
  // value 7 from the text stays.
  ParseOptionString("Target 1", "-S9 -B9600 -O7");
  LoadSettings();
  EXPECT_EQ(DriverSettings().block.SerialPort, 3);
  EXPECT_EQ(DriverSettings().block.BaudRate, 115200);
  EXPECT_EQ(DriverSettings().block.Options, 7U);  // options live in the option text alone
}

TEST_F(LoadSettingsTest, WriteSettingUsesDecimalAndKeepsOneSection) {
  prefix.WriteIni("[Settings]\r\nComPort=3\r\n");
  // The lower-case section name lands in the existing [Settings] section instead of a second one;
  // keys are appended in call order with CRLF endings, and negatives are written in decimal.
  WriteSetting("settings", "LogCmd", 1);
  WriteSetting(kSettingsSection, "BegAdr", -5);
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nComPort=3\r\nLogCmd=1\r\nBegAdr=-5\r\n");
}

}  // namespace
}  // namespace vardek
