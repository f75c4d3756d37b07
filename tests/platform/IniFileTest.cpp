#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "TempPrefix.h"

namespace vardek::platform {
namespace {

struct ReplaceCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

class IniWithValueTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(IniWithValueTest, ChangesOnlyTheOneKey) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(IniWithValue(c.before, c.section, c.key, c.value), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWithValueTest,
    ::testing::Values(
        ReplaceCase{"EmptyFileGetsSectionAndKey", "", "Settings", "ComPort", "5",
                    "[Settings]\r\nComPort=5\r\n"},
        ReplaceCase{"KeyReplacedInPlaceWithAnyCase",
                    "; driver\n[SETTINGS]\n  comport = 3 \nBaudRate=9600\n[Other]\nComPort=1\n",
                    "Settings", "ComPort", "14",
                    "; driver\n[SETTINGS]\ncomport=14\nBaudRate=9600\n[Other]\nComPort=1\n"},
        ReplaceCase{"LowerCaseSectionNameIsTheSameSection",
                    "[Settings]\r\nComPort=3\r\n\r\n[UserSettings]\r\nDisValidOnly=1\r\n",
                    "settings", "LogCmd", "1",
                    "[Settings]\r\nComPort=3\r\nLogCmd=1\r\n\r\n[UserSettings]\r\n"
                    "DisValidOnly=1\r\n"},
        ReplaceCase{"KeyOfAnotherSectionIsNotTouched", "[A]\nKey=1\n", "B", "Key", "2",
                    "[A]\nKey=1\n[B]\nKey=2\n"},
        ReplaceCase{"LastLineWithoutTerminator", "[Settings]\nXtal=3", "Settings", "BegAdr",
                    "256", "[Settings]\nXtal=3\nBegAdr=256\n"},
        ReplaceCase{"EmptySectionAtEnd", "[Settings]", "Settings", "Xtal", "12",
                    "[Settings]\r\nXtal=12\r\n"},
        ReplaceCase{"NegativeValueWrittenAsGiven", "[S]\r\nK=1\r\n", "S", "K", "-7",
                    "[S]\r\nK=-7\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  int defaultValue;
  int expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << '[' << c.section << "] " << c.key << " in \"" << c.text << '"';
}

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsIntegersLikeTheProfileFunctions) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(IniSnapshot::FromText(c.text).ReadInt(c.section, c.key, c.defaultValue), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(ReadCase{"", "Settings", "ComPort", 3, 3},
                      ReadCase{"[settings]\nLogCmd=1\n", "Settings", "LogCmd", 0, 1},
                      ReadCase{"[Settings]\nlogcmd = 1\n", "Settings", "LogCmd", 0, 1},
                      ReadCase{"[Settings]\nComPort=5\n", "UserSettings", "ComPort", 3, 3},
                      ReadCase{"[Settings]\nComPort=5\n", "Settings", "BaudRate", 115200, 115200},
                      ReadCase{"[Settings]\nComPort=abc\n", "Settings", "ComPort", 3, 0},
                      ReadCase{"[Settings]\nComPort= 42abc\n", "Settings", "ComPort", 3, 42},
                      ReadCase{"[Settings]\nComPort=-5\n", "Settings", "ComPort", 3, -5},
                      ReadCase{"[Settings]\nComPort=\n", "Settings", "ComPort", 3, 3},
                      ReadCase{"[Settings]\n;ComPort=9\n", "Settings", "ComPort", 3, 3},
                      ReadCase{"[Settings]\r\nBaudRate=99999999999\r\n", "Settings", "BaudRate",
                               0, 2147483647},
                      ReadCase{"[A]\nK=1\n[B]\nK=2\n", "b", "k", 0, 2}));

class IniFileTest : public ::testing::Test {
 protected:
  test::TempPrefix prefix;
  const char* path = "C:\\Tavmor\\Vardek.ini";
};

TEST_F(IniFileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(ReadIniInt(path, "Settings", "ComPort", 3), 3);
}

TEST_F(IniFileTest, WriteFailsWithoutItsFolderAndCreatesNothing) {
  EXPECT_FALSE(WriteIniString(path, "Settings", "ComPort", "5"));
  EXPECT_FALSE(std::filesystem::exists(prefix.iniPath().parent_path()));
}

TEST_F(IniFileTest, WriteReplacesOneKeyAndLeavesEveryOtherByteAlone) {
  const std::string before =
      "; shared by both drivers\r\n[Settings]\r\nDebugType=0\r\nComPort=3\r\n"
      "BaudRate = 115200\r\n\r\n[UserSettings]\r\nDisValidOnly=1\r\n";
  prefix.WriteIni(before);
  ASSERT_TRUE(WriteIniString(path, "settings", "COMPORT", "12"));
  std::string expected = before;
  expected.replace(expected.find("ComPort=3"), 9, "ComPort=12");
  EXPECT_EQ(prefix.ReadIni(), expected);
  EXPECT_EQ(ReadIniInt(path, "Settings", "ComPort", 3), 12);
}

TEST_F(IniFileTest, WriteCreatesTheFileInAnExistingFolder) {
  std::filesystem::create_directories(prefix.iniPath().parent_path());
  ASSERT_TRUE(WriteIniString(path, "Settings", "LogCmd", "1"));
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nLogCmd=1\r\n");
}

TEST_F(IniFileTest, ConcurrentWritersOfDifferentKeysLoseNothing) {
  prefix.WriteIni("");
  auto writer = [this](const char* key) {
    for (int i = 0; i < 200; ++i) WriteIniString(path, "Settings", key, std::to_string(i));
  };
  std::thread first(writer, "ComPort");
  std::thread second(writer, "BaudRate");
  first.join();
  second.join();
  const IniSnapshot file = IniSnapshot::Load(path);
  EXPECT_EQ(file.ReadInt("Settings", "ComPort", -1), 199);
  EXPECT_EQ(file.ReadInt("Settings", "BaudRate", -1), 199);
}

}  // namespace
}  // namespace vardek::platform
