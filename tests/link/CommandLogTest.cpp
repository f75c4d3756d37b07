/*
 * Exercises the driver's command log from end to end. It covers the path built from the host's
 * project record, the line format, and the text each link operation writes. It also covers LogCmd
 * being switched at run time, truncation on a new Open, and unusable folders or non-regular
 * entries under the log's name. Two concurrency cases are tested: writers on two threads, and a
 * Close racing a logging thread. The fixture sets up the host and turns LogCmd on before each
 * test, and reads the log back through LoggedTexts, which checks and strips each line's time
 * stamp.
 */
#include "link/CommandLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "DriverFixture.h"
#include "NullLink.h"
#include "link/LinkEnvironment.h"
#include "platform/TextFile.h"
#include "settings/DriverSettings.h"

#if !defined(_WIN32)
#include <sys/stat.h>

#include "BoundedCall.h"
#else
#include <windows.h>
#endif

namespace vardek {
namespace {

using ::testing::ElementsAre;

// Group 1 is the text before the tab, and group 2 is the stamp: two-digit date and time fields and
// a weekday name. The trailing CR is matched explicitly because getline below splits only at LF.
// For example, "Target Closed.\t(12/14/16 15:41:07 Wednesday)\r" yields "Target Closed.".
const std::regex kStampedLine(
    R"((.*)\t\((\d\d/\d\d/\d\d \d\d:\d\d:\d\d (Mon|Tues|Wednes|Thurs|Fri|Satur|Sun)day)\)\r)");

// The texts of the log's lines, after checking that each carries its time stamp.
std::vector<std::string> LoggedTexts(const std::string& content) {
  std::vector<std::string> texts;
  std::istringstream lines(content);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // A malformed line is reported as a failure, but the loop goes on so every line is checked in
    // one run.
    EXPECT_TRUE(std::regex_match(line, match, kStampedLine)) << "malformed line: " << line;
    texts.push_back(match[1]);
  }
  return texts;
}

// The folder is joined to the log's name with exactly one backslash, whether or not it already
// ends in one. A null folder, or no record at all, gives no path.
TEST(CommandLogPathTest, FolderWithOrWithoutTrailingBackslashGivesOnePath) {
  EnumRecord record{};
  LinkEnvironment().enumRecord = &record;
  for (const char* folder : {"C:\\Projects\\Blinky", "C:\\Projects\\Blinky\\"}) {
    record.projectFolder = folder;
    EXPECT_EQ(CommandLogPath(), "C:\\Projects\\Blinky\\CmdLog_Tavmor Driver.txt") << folder;
  }
  record.projectFolder = nullptr;
  EXPECT_FALSE(CommandLogPath().has_value());
  // The record is a local, so the global pointer is cleared before this test returns.
  LinkEnvironment().enumRecord = nullptr;
  EXPECT_FALSE(CommandLogPath().has_value());
}

// Trailing spaces, tabs, CR and LF are stripped while leading white space is kept, then a tab, the
// stamp in parentheses and CR LF follow. Text that is all white space leaves only the stamp.
TEST(FormatLogLineTest, TrailingWhiteSpaceGoesThenTabStampAndCrLf) {
  EXPECT_EQ(FormatLogLine("Target Closed.\r\n", "12/14/16 15:41:07 Wednesday"),
            "Target Closed.\t(12/14/16 15:41:07 Wednesday)\r\n");
  EXPECT_EQ(FormatLogLine("  lead kept \t \n", "T"), "  lead kept\t(T)\r\n");
  EXPECT_EQ(FormatLogLine(" \r\n", "T"), "\t(T)\r\n");
}

class CommandLogTest : public test::DriverFixture {
 protected:
  // Every test starts with logging on, and a test that needs it off switches it off itself.
  void SetUp() override {
    SetUpHost();
    DriverSettings().LogCmd = 1;
  }
  // The same name CommandLogPath builds, placed in the fixture's project folder.
  std::filesystem::path LogFile() const { return prefix.project() / "CmdLog_Tavmor Driver.txt"; }
  std::vector<std::string> Logged() const {
    return LoggedTexts(test::TempPrefix::ReadFile(LogFile()));
  }
  test::NullLink link;
};

TEST_F(CommandLogTest, OpenCreatesTheLogInTheProjectFolder) {
  ASSERT_EQ(link.Open(3, 115200), 1);
  link.InitModule();
  EXPECT_THAT(Logged(), ElementsAre("Init Debug Module OK!"));
}

// Addresses print in hex without leading zeros, and buffers print as upper-case byte pairs. An
// address cast from 0xFF000100 prints as the unsigned "ff000100h".
TEST_F(CommandLogTest, BaseOperationsWriteTheirLines) {
  ASSERT_EQ(link.Open(3, 115200), 1);
  const std::uint8_t bytes[] = {0x0A, 0xFF, 0x10};
  int value = 7;
  int replaced = 0;
  link.ReadInData(0x30, 3, const_cast<std::uint8_t*>(bytes));
  link.WriteExtData(0x01001234, 3, bytes);
  link.ReadCode(static_cast<int>(0xFF000100U), 1, const_cast<std::uint8_t*>(bytes));
  link.ReadSfr(0x81, value);
  link.WriteSfr(0x90, 0x55);
  link.WritePC(0x1234);
  link.ResetTarget(0);
  link.StopTarget();
  link.StepTarget();
  link.GoTarget();
  link.SetBreakpoint(0x100, replaced);
  link.DeleteBreakpoint(0x100);
  link.stopAddress = 0x1FF;
  // With stoppedAtBreakpoint set, GetStopAddress logs the stop address with the "(Decreased By 1)"
  // note.
  LinkEnvironment().stoppedAtBreakpoint = 1;
  link.GetStopAddress();
  // A zero count with a null buffer still writes its line.
  link.WriteBlock(0, nullptr);
  link.SwitchToDebug();
  link.SwitchToDownload();
  link.ReadBlock(0, nullptr);
  link.Close();
  EXPECT_THAT(
      Logged(),
      ElementsAre("Read In Mems OK! Addr=30h,nCount=3,pBuf=0AFF10",
                  "Write Ext Mems OK! Addr=1001234h,nCount=3,pBuf=0AFF10",
                  "Read PMs OK! Addr=ff000100h,nCount=1,pBuf=0A", "Read Reg OK! addr=81H,Value=7H.",
                  "Write Reg OK! addr=90H,Value=55H.", "Write PC OK! PC=1234h.", "RunReset...",
                  "Stop Pressed.", "Step Into...", "GoCmd...", "SetBp...", "Delete Bp...",
                  "GetStopAddr OK,PC=1ffH (Decreased By 1).", "WriteBlock...", "Switch2Debug...",
                  "Switch2Down...", "ReadBlock...", "Target Closed."));
}

// Open creates the file even with logging off. LogCmd is checked at each write, so only the step
// between the two switches is logged.
TEST_F(CommandLogTest, LogCmdOffKeepsTheFileEmptyUntilSwitchedOn) {
  DriverSettings().LogCmd = 0;
  ASSERT_EQ(link.Open(3, 115200), 1);
  link.GoTarget();
  ASSERT_TRUE(std::filesystem::exists(LogFile()));
  EXPECT_EQ(std::filesystem::file_size(LogFile()), 0U);
  DriverSettings().LogCmd = 1;
  link.StepTarget();
  DriverSettings().LogCmd = 0;
  link.StopTarget();
  EXPECT_THAT(Logged(), ElementsAre("Step Into..."));
}

// The second Open truncates the file, so the first session's "GoCmd..." and "Target Closed." are
// gone.
TEST_F(CommandLogTest, ANewConnectEmptiesTheLog) {
  ASSERT_EQ(link.Open(3, 115200), 1);
  link.GoTarget();
  link.Close();
  ASSERT_EQ(link.Open(3, 115200), 1);
  link.StepTarget();
  EXPECT_THAT(Logged(), ElementsAre("Step Into..."));
}

// Open and GoTarget still return 1 with no log. Nothing on the missing path is created.
TEST_F(CommandLogTest, AFolderThatCannotBeUsedLeavesTheLogClosed) {
  EnumRecord record{};
  const std::string missing = (prefix.root() / "no" / "such" / "folder").string();
  record.projectFolder = missing.c_str();
  LinkEnvironment().enumRecord = &record;
  EXPECT_EQ(link.Open(3, 115200), 1);
  EXPECT_EQ(link.GoTarget(), 1);
  EXPECT_FALSE(std::filesystem::exists(prefix.root() / "no"));
  link.Close();
}

#if !defined(_WIN32)
// In a shared project folder anyone may put a link, a pipe or a folder under the log's name:
// none is followed, waited on or emptied. The user is told, and the link works on.
TEST_F(CommandLogTest, WhatIsNoRegularFileUnderTheLogsNameIsLeftAloneAndNamed) {
  const std::filesystem::path victim = prefix.root() / "victim.txt";
  const std::filesystem::path unborn = prefix.root() / "unborn.txt";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::filesystem::file_type type;
  };
  const Case cases[] = {
      {"a link to someone's file", [&] { std::filesystem::create_symlink(victim, LogFile()); },
       std::filesystem::file_type::symlink},
      {"a link to no file yet", [&] { std::filesystem::create_symlink(unborn, LogFile()); },
       std::filesystem::file_type::symlink},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(LogFile().c_str(), 0666), 0); },
       std::filesystem::file_type::fifo},
      {"a folder", [&] { std::filesystem::create_directory(LogFile()); },
       std::filesystem::file_type::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty name and a fresh victim file, whatever the previous case
    // left.
    std::filesystem::remove_all(LogFile());
    std::ofstream(victim, std::ios::trunc) << "precious";
    c.plant();
    // Only this case's host output is checked.
    host.ClearRecords();
    EXPECT_EQ(test::CallBeside(LogFile(), [this] { return link.Open(3, 115200); }), 1);
    EXPECT_EQ(link.GoTarget(), 1);
    link.Close();
    EXPECT_THAT(host.OutputLines(),
                ::testing::Contains("Command log not written: " + LogFile().string() +
                                    " is not a regular file."));
    // symlink_status looks at the entry itself, so a planted link must still be a link, not
    // replaced or followed.
    EXPECT_EQ(std::filesystem::symlink_status(LogFile()).type(), c.type);
    EXPECT_EQ(test::TempPrefix::ReadFile(victim), "precious");
    // The dangling link was not followed, so its target was never created.
    EXPECT_FALSE(std::filesystem::exists(unborn));
  }
}
#endif

#if defined(_WIN32)
// A 32-bit host hands its project folder over in the system's ANSI code page.
TEST_F(CommandLogTest, AProjectFolderNamedInTheAnsiCodePageGetsItsLog) {
  const std::filesystem::path folder = prefix.project() / L"Entw\u00FCrfe \u00E9t\u00E9";
  std::filesystem::create_directories(folder);
  const std::wstring wide = folder.wstring();
  // Under a UTF-8 code page the folder name is not in any other encoding, so the case does not
  // apply.
  if (::GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8 here";
  BOOL lossy = FALSE;
  // With a null buffer the call returns the size needed, which includes the terminator because the
  // length is -1.
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                         nullptr, &lossy);
  std::string ansi(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(), size, nullptr,
                        &lossy);
  // WC_NO_BEST_FIT_CHARS stops look-alike substitutions, so lossy means some letter has no form in
  // this code page.
  if (lossy) GTEST_SKIP() << "code page " << ::GetACP() << " has no letters for the folder's name";
  // Drops the terminator the conversion wrote.
  ansi.resize(static_cast<std::size_t>(size - 1));
  EnumRecord record{};
  record.projectFolder = ansi.c_str();
  LinkEnvironment().enumRecord = &record;
  ASSERT_EQ(link.Open(3, 115200), 1);
  link.StepTarget();
  link.Close();
  LinkEnvironment().enumRecord = nullptr;
  // The log is read back through the wide path, proving it landed in the folder the ANSI name
  // denotes.
  EXPECT_THAT(LoggedTexts(test::TempPrefix::ReadFile(folder / L"CmdLog_Tavmor Driver.txt")),
              ElementsAre("Step Into...", "Target Closed."));
}
#endif

TEST_F(CommandLogTest, WithoutAProjectRecordNoLogIsOpened) {
  LinkEnvironment().enumRecord = nullptr;
  EXPECT_EQ(link.Open(3, 115200), 1);
  EXPECT_EQ(link.StepTarget(), 1);
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

// 2 threads each write 300 lines, so 600 intact stamped lines show that writes did not interleave
// within a line.
TEST_F(CommandLogTest, LinesFromTwoThreadsNeverMix) {
  ASSERT_EQ(link.Open(3, 115200), 1);
  auto writer = [this](int id) {
    for (int i = 0; i < 300; ++i)
      link.LogLine("thread " + std::to_string(id) + " line " + std::to_string(i) + "\r\n");
  };
  std::thread a(writer, 1);
  std::thread b(writer, 2);
  a.join();
  b.join();
  const auto texts = Logged();
  EXPECT_EQ(texts.size(), 600U);
  for (const auto& text : texts)
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(thread [12] line \d+)"))) << text;
}

// During a run the go thread logs while the stop thread may close the log (the target-lost
// tail). A line must never reach the descriptor after the close, when another file may
// already have taken its number.
TEST_F(CommandLogTest, LinesLoggedDuringACloseNeverReachAFileOpenedAfterIt) {
  const std::filesystem::path other = prefix.root() / "other.txt";
  // The race is repeated over 40 rounds because one round may not hit it.
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(link.Open(3, 115200), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> lines{0};
    std::thread logging([&] {
      while (!stop.load()) {
        link.GoTarget();
        ++lines;
      }
    });
    while (lines.load() < 20) std::this_thread::yield();
    link.Close();
    // Takes the lowest free descriptor, most likely the log's old one.
    platform::TextFile reused;
    ASSERT_TRUE(reused.Create(other.string()));
    const int before = lines.load();
    while (lines.load() < before + 20) std::this_thread::yield();
    stop = true;
    logging.join();
    reused.Close();
    ASSERT_EQ(std::filesystem::file_size(other), 0U) << "round " << round;
  }
  // Only go lines and the close line may appear in the log, so nothing from another source reached
  // it.
  for (const std::string& text : Logged())
    EXPECT_TRUE(text == "GoCmd..." || text == "Target Closed.") << text;
}

}  // namespace
}  // namespace vardek
