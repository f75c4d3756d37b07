/*
 * Parses the project's option text into the settings block and formats the block back, then drives
 * the setup exports that identify the driver and take the host's enum record. ParseOptionString
 * fills SerialPort, BaudRate, Options and nameText from a name and an option text;
 * FormatOptionString writes port, speed and options back as "-S -B -O" text. EnumUv351 with code 2
 * runs the same parse on the record's fields and keeps its project folder for the command log
 * path.
 */
#include "host/OptionText.h"

#include <gtest/gtest.h>

#include "HostFixture.h"
#include "link/CommandLog.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// One option text with the port, speed and options expected from it over the reset defaults (3,
// 115200, 0x700).
struct ParseCase {
  const char* text;
  int port;
  int speed;
  std::uint32_t options;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class ParseOptionStringTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptionStringTest, ReadsPortSpeedAndOptions) {
  const ParseCase& c = GetParam();
  // Reset first, so every field the text leaves out shows its default.
  DriverSettings().Reset();
  ParseOptionString("Target", c.text);
  EXPECT_EQ(DriverSettings().block.SerialPort, c.port);
  EXPECT_EQ(DriverSettings().block.BaudRate, c.speed);
  EXPECT_EQ(DriverSettings().block.Options, c.options);
}

// 1799 is 0x707; "-X3" is skipped; bare "-S" and lowercase "-s5" keep port 3; blanks and a sign
// may follow a letter ("-S -5" gives -5, "-B+300" gives 300); "--S4" still gives 4; a speed beyond
// int stops at 2147483647; options need no blank between them.
INSTANTIATE_TEST_SUITE_P(Texts, ParseOptionStringTest,
                         ::testing::Values(ParseCase{"-S5 -B9600 -O1799", 5, 9600, 0x707},
                                           ParseCase{"-X3 -S7", 7, 115200, 0x700},
                                           ParseCase{"-S", 3, 115200, 0x700},
                                           ParseCase{"-s5", 3, 115200, 0x700},
                                           ParseCase{"", 3, 115200, 0x700},
                                           ParseCase{"-S -5", -5, 115200, 0x700},
                                           ParseCase{"-S  12 -B+300", 12, 300, 0x700},
                                           ParseCase{"--S4", 4, 115200, 0x700},
                                           ParseCase{"-O0 -B99999999999", 3, 2147483647, 0},
                                           ParseCase{"-S4-B1200", 4, 1200, 0x700}));

// Options come out in decimal (0x700 = 1792); an 8-byte buffer keeps 7 characters and the
// terminator.
TEST(OptionStringTest, FormatAfterTheDefaults) {
  ParseOptionString("", "");
  char text[64];
  FormatOptionString(text, sizeof text);
  EXPECT_STREQ(text, "-S3 -B115200 -O1792");
  char small[8];
  FormatOptionString(small, sizeof small);
  EXPECT_STREQ(small, "-S3 -B1");  // cut to the room there is
}

// A 300-character name is cut to 263 characters.
TEST(OptionStringTest, NameTextIsCopiedAndCut) {
  ParseOptionString(std::string(300, 'n'), "");
  EXPECT_EQ(std::string(DriverSettings().block.nameText), std::string(263, 'n'));
  ParseOptionString("Blinky", "");
  EXPECT_STREQ(DriverSettings().block.nameText, "Blinky");
}

class SetupExportsTest : public test::HostFixture {};

// Code 2 answers 8051 and code 100 answers 1; code 7 gives 0.
TEST_F(SetupExportsTest, IdentifyTheDriver) {
  EXPECT_EQ(exports.DllUv3Cap(2, nullptr), 8051U);
  EXPECT_EQ(exports.DllUv3Cap(100, nullptr), 1U);
  EXPECT_EQ(exports.DllUv3Cap(7, nullptr), 0U);
}

TEST_F(SetupExportsTest, EnumCode2RemembersTheRecordAndParsesIt) {
  EnumRecord record{};
  std::strcpy(record.options, "-S8 -B57600 -O1");
  record.projectFolder = "C:\\Work";
  EXPECT_EQ(exports.EnumUv351(&record, 2), 8051U);
  EXPECT_EQ(CommandLogPath(), "C:\\Work\\CmdLog_Tavmor Driver.txt");
  EXPECT_EQ(DriverSettings().block.SerialPort, 8);
  EXPECT_EQ(DriverSettings().block.Options, 1U);
}

// Another code or a null record returns 0 and leaves the command log path alone.
TEST_F(SetupExportsTest, EnumOtherCodesRememberNothing) {
  EnumRecord record{};
  record.projectFolder = "C:\\Other";
  EXPECT_EQ(exports.EnumUv351(&record, 1), 0U);
  EXPECT_EQ(exports.EnumUv351(nullptr, 2), 0U);
  EXPECT_NE(CommandLogPath(), "C:\\Other\\CmdLog_Tavmor Driver.txt");
}

// With no terminator in either field, each is read only up to its end: the 260 'a's filling name
// become nameText, and "-S6" followed by blanks gives port 6.
TEST_F(SetupExportsTest, OptionTextWithoutTerminatorIsReadWithinItsField) {
  EnumRecord record{};
  std::memset(record.name, 'a', sizeof record.name);
  std::memset(record.options, ' ', sizeof record.options);
  std::memcpy(record.options, "-S6", 3);
  EXPECT_EQ(exports.EnumUv351(&record, 2), 8051U);
  EXPECT_EQ(DriverSettings().block.SerialPort, 6);
  EXPECT_EQ(std::string(DriverSettings().block.nameText), std::string(260, 'a'));
}

}  // namespace
}  // namespace vardek
