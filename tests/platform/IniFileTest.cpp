/*
 * Tests the INI layer at three levels. IniWithValue rewrites one key in text, IniSnapshot parses
 * text or a loaded file and reads integers, and ReadIniInt and WriteIniString work on the file
 * named by the fixture's path, checked through the TempPrefix. Section and key names match without
 * regard to case, a UTF-8 byte order mark stays first, and LF, CR LF and a lone CR all end lines.
 * On POSIX the writer's own handling is covered: a bounded wait for a stuck lock, refusing pipes
 * and devices, writing through links, and leaving the old file whole when a write fails, while
 * lock-free readers see only whole versions.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "FakeClock.h"
#if !defined(_WIN32)
#include "platform/posix/UniqueFd.h"
#endif

#include "TempPrefix.h"

namespace vardek::platform {
namespace {

// name becomes the generated test's name, and after is the exact text expected.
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

// A replaced key keeps the file's spelling and loses spaces around '='. A new key joins the end of
// its section's lines, before any blank line. Added lines end in LF when the file uses LF,
// otherwise in CR LF. A missing last terminator is supplied first: "[Settings]\nXtal=3" gains
// "\nBegAdr=256\n".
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
        ReplaceCase{"LastLineWithoutTerminator", "[Settings]\nXtal=3", "Settings", "BegAdr", "256",
                    "[Settings]\nXtal=3\nBegAdr=256\n"},
        ReplaceCase{"EmptySectionAtEnd", "[Settings]", "Settings", "Xtal", "12",
                    "[Settings]\r\nXtal=12\r\n"},
        ReplaceCase{"NegativeValueWrittenAsGiven", "[S]\r\nK=1\r\n", "S", "K", "-7",
                    "[S]\r\nK=-7\r\n"},
        ReplaceCase{"LastLineEndsInALoneCr", "[Settings]\r\nBaudRate=9600\r", "Settings", "ComPort",
                    "4", "[Settings]\r\nBaudRate=9600\rComPort=4\r\n"},
        ReplaceCase{"KeyAfterALoneCrIsReplacedInPlace", "[S]\rA=1\rB=2\r", "S", "B", "3",
                    "[S]\rA=1\rB=3\r"},
        ReplaceCase{"NewSectionAfterALoneCr", "[A]\rK=1\r", "B", "K", "2",
                    "[A]\rK=1\r[B]\r\nK=2\r\n"},
        // A UTF-8 byte order mark before the first section, as editors save it.
        ReplaceCase{"KeyAfterAByteOrderMarkIsReplacedInPlace",
                    "\xEF\xBB\xBF"
                    "[Settings]\r\nComPort=3\r\n",
                    "Settings", "ComPort", "5",
                    "\xEF\xBB\xBF"
                    "[Settings]\r\nComPort=5\r\n"},
        ReplaceCase{"NewKeyJoinsTheSectionAfterAByteOrderMark",
                    "\xEF\xBB\xBF"
                    "[Settings]\r\nComPort=3\r\n",
                    "settings", "DebugType", "0",
                    "\xEF\xBB\xBF"
                    "[Settings]\r\nComPort=3\r\nDebugType=0\r\n"},
        ReplaceCase{"AByteOrderMarkAloneKeepsItsPlace", "\xEF\xBB\xBF", "S", "K", "1",
                    "\xEF\xBB\xBF"
                    "[S]\r\nK=1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  int defaultValue;
  int expected;
};

// Lets gtest show a failing case as its section, key and text instead of raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << '[' << c.section << "] " << c.key << " in \"" << c.text << '"';
}

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsIntegersLikeTheProfileFunctions) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(IniSnapshot::FromText(c.text).ReadInt(c.section, c.key, c.defaultValue), c.expected);
}

// A non-numeric value reads as 0, not the default. Leading spaces are skipped and trailing text is
// ignored, so " 42abc" gives 42. An empty or commented-out value gives the default, and overflow
// clamps to 2147483647. In "[S]...[T]...[s]", K under the later [s] is not seen, so the default 0
// comes back.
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
                      ReadCase{"[Settings]\r\nBaudRate=99999999999\r\n", "Settings", "BaudRate", 0,
                               2147483647},
                      ReadCase{"[A]\nK=1\n[B]\nK=2\n", "b", "k", 0, 2},
                      // Only the first section of a name is read.
                      ReadCase{"[S]\nA=1\n[T]\nK=2\n[s]\nK=3\n", "S", "K", 0, 0},
                      ReadCase{"[S]\nK=1\n[T]\n[s]\nK=3\n", "S", "K", 0, 1},
                      ReadCase{"\xEF\xBB\xBF"
                               "[Settings]\r\nComPort=5\r\n",
                               "Settings", "ComPort", 3, 5},
                      ReadCase{"\xEF\xBB\xBF"
                               "[Settings]\r\n",
                               "Settings", "ComPort", 3, 3}));

class IniFileTest : public ::testing::Test {
 protected:
  test::TempPrefix prefix;
  const char* path = "C:\\Tavmor\\Vardek.ini";
};

TEST_F(IniFileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(ReadIniInt(path, "Settings", "ComPort", 3), 3);
}

// Without its folder the write fails, and the folder is not created.
TEST_F(IniFileTest, WriteFailsWithoutItsFolderAndCreatesNothing) {
  EXPECT_FALSE(WriteIniString(path, "Settings", "ComPort", "5"));
  EXPECT_FALSE(std::filesystem::exists(prefix.iniPath().parent_path()));
}

TEST_F(IniFileTest, WriteReplacesOneKeyAndLeavesEveryOtherByteAlone) {
  const std::string before =
      "; shared by both drivers\r\n[Settings]\r\nDebugType=0\r\nComPort=3\r\n"
      "BaudRate = 115200\r\n\r\n[UserSettings]\r\nDisValidOnly=1\r\n";
  prefix.WriteIni(before);
  // The key is named in another case than in the file. The file's own spelling "ComPort" is kept,
  // as the expected text shows.
  ASSERT_TRUE(WriteIniString(path, "settings", "COMPORT", "12"));
  EXPECT_EQ(ReadIniInt(path, "Settings", "ComPort", 3), 12);
#if defined(_WIN32)
  // The system's profile functions lay the file out their own way; what it says stays.
  const IniSnapshot file = IniSnapshot::Load(path);
  EXPECT_EQ(file.ReadInt("Settings", "DebugType", -1), 0);
  EXPECT_EQ(file.ReadInt("Settings", "BaudRate", -1), 115200);
  EXPECT_EQ(file.ReadInt("UserSettings", "DisValidOnly", -1), 1);
  // rfind from position 0 checks that the comment is still the file's first line.
  EXPECT_EQ(prefix.ReadIni().rfind("; shared by both drivers\r\n", 0), 0U);
#else
  std::string expected = before;
  // Replaces the 9 characters of "ComPort=3" and nothing else.
  expected.replace(expected.find("ComPort=3"), 9, "ComPort=12");
  EXPECT_EQ(prefix.ReadIni(), expected);
#endif
}

TEST_F(IniFileTest, WriteCreatesTheFileInAnExistingFolder) {
  std::filesystem::create_directories(prefix.iniPath().parent_path());
  ASSERT_TRUE(WriteIniString(path, "Settings", "LogCmd", "1"));
  EXPECT_EQ(prefix.ReadIni(), "[Settings]\r\nLogCmd=1\r\n");
}

// Each thread writes 200 values to its own key. Both ending at 199 shows no write put back the
// other key's stale value.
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

// A key written after any kind of line end sits on a line of its own: it reads back, and so
// does the key before it.
class LineEndingTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LineEndingTest, ANewKeyReadsBackAfterEveryKindOfLineEnd) {
  const std::string ending = GetParam();
  const std::string before =
      "[Settings]" + (ending.empty() ? "\r\n" : ending) + "BaudRate=9600" + ending;
  const std::string after = IniWithValue(before, "Settings", "ComPort", "4");
  // Everything before the new key is kept byte for byte, including a last line with no terminator.
  EXPECT_EQ(after.substr(0, before.size()), before);
  const IniSnapshot file = IniSnapshot::FromText(after);
  EXPECT_EQ(file.ReadInt("Settings", "BaudRate", -1), 9600);
  EXPECT_EQ(file.ReadInt("Settings", "ComPort", -1), 4);
  // Written again, the key is replaced in place rather than added twice.
  EXPECT_EQ(IniWithValue(after, "Settings", "ComPort", "5").size(), after.size());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LineEndingTest, ::testing::Values("\n", "\r\n", "\r", ""), [](const auto& info) {
      const std::string ending = info.param;
      return ending == "\n" ? "Lf" : ending == "\r\n" ? "CrLf" : ending == "\r" ? "LoneCr" : "None";
    });

#if !defined(_WIN32)
// How our own writer keeps the file whole under locks, pipes, links and failed writes; on
// Windows the system's profile functions do this.

// Holds the writers' lock on the INI file the way `flock -x` from a shell does.
UniqueFd HoldLock(const std::filesystem::path& file) {
  // Opened read-only, yet the exclusive flock still blocks other lockers until the descriptor is
  // reset.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(::flock(fd.get(), LOCK_EX), 0);
  return fd;
}

// Runs `work` on another thread; false when it did not finish within the limit, after
// `unblock` has let it finish.
template <typename Work, typename Unblock>
bool FinishesWithin(std::chrono::milliseconds limit, Work work, Unblock unblock) {
  // If the work has not finished in time, unblock lets it finish, so the test never hangs while
  // still reporting false.
  auto done = std::async(std::launch::async, work);
  const bool inTime = done.wait_for(limit) == std::future_status::ready;
  if (!inTime) unblock();
  done.wait();
  return inTime;
}

TEST_F(IniFileTest, AStuckLockHolderNeitherFreezesReadsNorLetsAWriteHang) {
  test::FakeClock clock;
  const std::string before = "[Settings]\r\nComPort=7\r\n";
  prefix.WriteIni(before);
  UniqueFd holder = HoldLock(prefix.iniPath());
  int port = -1;
  // Readers take no lock, so the read finishes and sees 7 while the lock is held.
  EXPECT_TRUE(FinishesWithin(
      std::chrono::seconds(5), [&] { port = ReadIniInt(path, "Settings", "ComPort", 3); },
      [&] { holder.Reset(); }));
  EXPECT_EQ(port, 7);
  bool written = true;
  EXPECT_TRUE(FinishesWithin(
      std::chrono::seconds(5), [&] { written = WriteIniString(path, "Settings", "ComPort", "9"); },
      [&] { holder.Reset(); }));
  // The write gives up and the file is unchanged. Its waits went through the fake clock, so no
  // real time passed.
  EXPECT_FALSE(written);
  EXPECT_EQ(prefix.ReadIni(), before);
  // The wait was bounded (virtual time) and is over once the holder lets go.
  EXPECT_FALSE(clock.sleeps().empty());
  holder.Reset();
  EXPECT_TRUE(WriteIniString(path, "Settings", "ComPort", "9"));
  EXPECT_EQ(ReadIniInt(path, "Settings", "ComPort", 3), 9);
}

TEST_F(IniFileTest, ANamedPipeReadsAsNoFileAndIsNotWritten) {
  std::filesystem::create_directories(prefix.iniPath().parent_path());
  ASSERT_EQ(::mkfifo(prefix.iniPath().c_str(), 0666), 0);
  int port = -1;
  bool written = true;
  UniqueFd unblock;
  EXPECT_TRUE(FinishesWithin(
      std::chrono::seconds(5),
      [&] {
        port = ReadIniInt(path, "Settings", "ComPort", 3);
        written = WriteIniString(path, "Settings", "ComPort", "9");
      },
      [&] { unblock.Reset(::open(prefix.iniPath().c_str(), O_RDWR | O_NONBLOCK)); }));
  EXPECT_EQ(port, 3);
  EXPECT_FALSE(written);
  // The pipe is still a pipe: nothing replaced it.
  EXPECT_TRUE(std::filesystem::is_fifo(prefix.iniPath()));
}

TEST_F(IniFileTest, ALinkToTheFileStaysALink) {
  std::filesystem::create_directories(prefix.iniPath().parent_path());
  const std::filesystem::path real = prefix.root() / "shared.ini";
  std::ofstream(real, std::ios::binary) << "[Settings]\r\nComPort=3\r\n";
  std::filesystem::create_symlink(real, prefix.iniPath());
  ASSERT_TRUE(WriteIniString(path, "Settings", "ComPort", "8"));
  EXPECT_TRUE(std::filesystem::is_symlink(prefix.iniPath()));
  // The write went through the link into its target, and the link itself stayed in place.
  EXPECT_EQ(test::TempPrefix::ReadFile(real), "[Settings]\r\nComPort=8\r\n");
}

TEST_F(IniFileTest, ADeviceReadsAsNoFile) {
  std::filesystem::create_directories(prefix.iniPath().parent_path());
  // A link to a device: it reads as no file, so the default comes back, and the write is refused.
  std::filesystem::create_symlink("/dev/zero", prefix.iniPath());
  EXPECT_EQ(ReadIniInt(path, "Settings", "ComPort", 3), 3);
  EXPECT_FALSE(WriteIniString(path, "Settings", "ComPort", "9"));
}

// A write that fails half way (here: the file size limit, as a full disk would) must leave
// the old file as it was, not new head and old tail.
TEST_F(IniFileTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
  const std::string before =
      "[Settings]\r\nComPort=3\r\n" + std::string(200, ';') + "\r\nXtal=3\r\n";
  prefix.WriteIni(before);
  // Ignoring SIGXFSZ makes the oversize write fail with an error instead of ending the process.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = WriteIniString(path, "Settings", "ComPort", "12345");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(prefix.ReadIni(), before);
  // Nothing is left beside it either.
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(prefix.iniPath().parent_path()))
    ++files;
  // The folder holds only the INI file, so no temporary file was left behind.
  EXPECT_EQ(files, 1);
}

// Readers take no lock: each sees the old file or the new one, never a mix.
TEST_F(IniFileTest, AReaderSeesTheOldFileOrTheNewOneNeverAMix) {
  prefix.WriteIni("[Settings]\r\nComPort=3\r\nXtal=3\r\n");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i)
      WriteIniString(path, "Settings", "ComPort", i % 2 == 0 ? "1000000" : "4");
  });
  for (int i = 0; i < 300; ++i) {
    const IniSnapshot file = IniSnapshot::Load(path);
    const int port = file.ReadInt("Settings", "ComPort", -1);
    // A read mixing two versions would not reliably give one of these values together with Xtal=3.
    ASSERT_TRUE(port == 3 || port == 4 || port == 1000000) << port;
    ASSERT_EQ(file.ReadInt("Settings", "Xtal", -1), 3);
  }
  stop = true;
  writer.join();
}
#endif  // !_WIN32

}  // namespace
}  // namespace vardek::platform
