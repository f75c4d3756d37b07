// The host's edits of the driver's configuration file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "debug/IniSettings.h"
#include "tests/support/TempFolder.h"

namespace vardek::debug {
namespace {

// Tests how the host reads and edits one key of the driver's configuration file. SetIniValue
// creates the folders, file and section when they are missing, and otherwise rewrites only the
// line the driver would read; GetIniValue returns the value or nothing. Sections and keys match
// without regard to case, and line ends and every other byte are kept. A pipe, a read-only file or
// a symbolic link in the file's place is handled without blocking on it, changing it or replacing
// it. The fixture starts from a prefix folder that does not exist yet, and it reads and writes the
// file's raw bytes.
class IniSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A prefix that does not exist yet, as on a first start.
    folder = temp.path() / "prefix";
    file = IniFileIn(folder);
  }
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
  const test::TempFolder temp{"vardek-ini"};
  std::filesystem::path folder, file;
};

TEST_F(IniSettingsTest, CreatesFolderFileAndSection) {
  EXPECT_TRUE(SetIniValue(file, "Settings", "ComPort", "3"));
  // The file is placed at this fixed path under the prefix, and a new file gets CR LF line ends.
  EXPECT_EQ(file, folder / "drive_c/Tavmor/Vardek.ini");
  EXPECT_EQ(Text(), "[Settings]\r\nComPort=3\r\n");
}

TEST_F(IniSettingsTest, ChangesOneKeyInPlaceWithoutRegardToCaseAndKeepsTheRest) {
  Write("; note\n[settings]\ncomport = 5\nBaudRate=9600\n\n[UserSettings]\nDisValidOnly=1\n");
  // An existing key is rewritten with the caller's spelling and no spaces around '='. A new key
  // goes after its section's last entry, before the blank line, or at the end of the file for the
  // last section.
  EXPECT_TRUE(SetIniValue(file, "Settings", "ComPort", "3"));
  EXPECT_TRUE(SetIniValue(file, "Settings", "DebugType", "1"));
  EXPECT_TRUE(SetIniValue(file, "UserSettings", "Other", "2"));
  EXPECT_EQ(Text(),
            "; note\n[settings]\nComPort=3\nBaudRate=9600\nDebugType=1\n\n[UserSettings]\n"
            "DisValidOnly=1\nOther=2\n");
  // Lookups ignore case too, and a key that is absent gives no value.
  EXPECT_EQ(GetIniValue(file, "SETTINGS", "baudrate"), "9600");
  EXPECT_FALSE(GetIniValue(file, "Settings", "LogCmd"));
}

TEST_F(IniSettingsTest, KeepsWindowsLineEnds) {
  Write("[Settings]\r\nComPort=5\r\n");
  SetIniValue(file, "Settings", "ComPort", "7");
  EXPECT_EQ(Text(), "[Settings]\r\nComPort=7\r\n");
  // ComPortIn maps a port number to its device entry under the prefix.
  EXPECT_EQ(ComPortIn(folder, 7), folder / "dosdevices/com7");
}

// The driver splits lines at LF, CR LF and a lone CR, and a "[name" without its bracket opens
// a section; the host must edit the key the driver will read, and nothing else.
struct EditCase {
  const char* name;
  const char* before;
  const char* after;
};

class IniEditTest : public IniSettingsTest, public testing::WithParamInterface<EditCase> {};

TEST_P(IniEditTest, ChangesTheKeyTheDriverReadsAndKeepsEveryOtherByte) {
  // Which DebugType line changes depends on how the driver splits lines and sections. Under
  // "[Settings" without its bracket, the first key is the one the driver reads. ";DebugType" is a
  // comment, so a new line is added. In these cases a new line ends the way the line above it
  // ends.
  Write(GetParam().before);
  EXPECT_TRUE(SetIniValue(file, "Settings", "DebugType", "0"));
  EXPECT_EQ(Text(), GetParam().after);
  EXPECT_EQ(GetIniValue(file, "Settings", "DebugType"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniEditTest,
    testing::Values(EditCase{"LoneCarriageReturns", "[Settings]\rDebugType=1\rComPort=7\r",
                             "[Settings]\rDebugType=0\rComPort=7\r"},
                    EditCase{"MixedEndsAndNoLastEnd", "; x\n[settings]\r\nComPort=7\n[Other]\nA=1",
                             "; x\n[settings]\r\nComPort=7\nDebugType=0\n[Other]\nA=1"},
                    EditCase{"SectionWithoutItsBracket",
                             "[Settings\nDebugType=1\n[Settings]\nDebugType=1\n",
                             "[Settings\nDebugType=0\n[Settings]\nDebugType=1\n"},
                    EditCase{"CommentedKey", "[Settings]\n;DebugType=1\n",
                             "[Settings]\n;DebugType=1\nDebugType=0\n"},
                    EditCase{"BinaryBytes", "\x01\xff=\x02\n[Settings]\nDebugType=1",
                             "\x01\xff=\x02\n[Settings]\nDebugType=0"},
                    EditCase{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "[Settings]\r\nComPort=7\r\n",
                             "\xEF\xBB\xBF"
                             "[Settings]\r\nComPort=7\r\nDebugType=0\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniSettingsTest, APipeInPlaceOfTheFileIsNeitherWaitedForNorReplaced) {
  std::filesystem::create_directories(file.parent_path());
  // The named pipe sits at the file's path, and opening it to read would wait for a writer, so
  // both calls must refuse it and leave the pipe in place.
  ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
  EXPECT_FALSE(SetIniValue(file, "Settings", "ComPort", "3"));
  EXPECT_FALSE(GetIniValue(file, "Settings", "ComPort"));
  EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST_F(IniSettingsTest, AReadOnlyFileIsLeftAsItIs) {
  // Root's writes ignore permission bits, so this refusal can be seen only when the test runs as
  // an ordinary user.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes a read-only file; the ordinary-user pass runs this";
  Write("[Settings]\nComPort=5\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_FALSE(SetIniValue(file, "Settings", "ComPort", "3"));
  // Write permission is given back only after SetIniValue has failed, and the contents must still
  // be the original bytes.
  std::filesystem::permissions(file, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(Text(), "[Settings]\nComPort=5\n");
}

TEST_F(IniSettingsTest, ALinkToTheFileStaysALink) {
  Write("[Settings]\nComPort=5\n");
  const auto real = folder / "real.ini";
  // The real file moves aside and a symbolic link takes its place; the edit must reach the real
  // file through the link and leave the link itself as a link.
  std::filesystem::rename(file, real);
  std::filesystem::create_symlink(real, file);
  EXPECT_TRUE(SetIniValue(file, "Settings", "ComPort", "3"));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(Text(), "[Settings]\nComPort=3\n");
}

}  // namespace
}  // namespace vardek::debug
