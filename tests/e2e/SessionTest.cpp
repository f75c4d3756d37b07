// vardek-debug as a process on the built-in emulator stand-in: what works with the set-up and
// session requests alone, what it refuses and how it says so, and a serial device given for the
// target's UART.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "FaultHarness.h"

namespace vardek::e2e {
namespace {

// Runs once per deliverable, "5V" and "3V3".
class SessionTest : public DebuggerSession, public testing::WithParamInterface<const char*> {};

// With --log, a bare connect and disconnect must write the ini keys, the project options and the
// command log. "Target is gone" must not appear on a normal disconnect.
TEST_P(SessionTest, ConnectsAndDisconnectsWritingIniProjectFileAndCommandLog) {
  std::vector<std::string> args{"--log"};
  if (std::string(GetParam()) == "3V3") args.push_back("--3v3");
  const DebuggerRun run = Run("connect\ndisconnect\n", args);
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_NE(run.out.find("Emulator stand-in on COM3"), std::string::npos) << Describe(run);
  EXPECT_NE(run.out.find("(vardek) connect\nInit target successfully.\n"), std::string::npos)
      << Describe(run);
  EXPECT_NE(run.out.find("Disconnected."), std::string::npos);
  EXPECT_EQ(run.out.find("target is gone"), std::string::npos) << "a session end is no loss";
  const std::string ini = Ini();
  EXPECT_NE(ini.find("DebugType=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ComPort=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LogCmd=1"), std::string::npos) << ini;
  // The exact default text written when no project file existed.
  EXPECT_EQ(ProjectOptions(), "-S3 -B115200 -O1792\n");
  const std::string log = CommandLog();
  EXPECT_NE(log.find("Target Connected:Com3"), std::string::npos) << log;
  EXPECT_NE(log.find("Target Closed."), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, SessionTest, testing::Values("5V", "3V3"));

// An existing project option file is read, its text is announced, and it is left byte for byte as
// it was.
TEST_F(DebuggerSession, TheProjectFileCarriesTheOptionTextIntoTheNextRun) {
  std::filesystem::create_directories(project);
  std::ofstream(project / "vardek-project.opt") << "-S3 -B115200 -O1280\n";
  const DebuggerRun run = Run("connect\ndisconnect\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_NE(run.out.find("option text \"-S3 -B115200 -O1280\""), std::string::npos) << run.out;
  EXPECT_EQ(ProjectOptions(), "-S3 -B115200 -O1280\n");
}

// help step succeeds and x rom fails. The batch then ends with status 1, so connect never runs.
TEST_F(DebuggerSession, BatchStopsAtTheFirstFailingCommandAndSaysWhy) {
  const DebuggerRun run = Run("help step\nx rom:0x10\nconnect\n");
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_NE(run.out.find("step [N]"), std::string::npos);
  EXPECT_NE(run.err.find("error: unknown memory space 'rom'"), std::string::npos) << Describe(run);
  EXPECT_EQ(run.out.find("Init target"), std::string::npos) << "connect must not run";
}

// Both -ex commands run, in the order given, before the script's regs. regs then fails because no
// connect came first.
TEST_F(DebuggerSession, CommandsThatNeedASessionSaySoAndExCommandsRunFirst) {
  const DebuggerRun run = Run("regs\n", {"-ex", "help regs", "-ex", "info break"});
  EXPECT_EQ(run.status, 1) << Describe(run);
  const auto help = run.out.find("(vardek) help regs");
  const auto info = run.out.find("(vardek) info break\nNo breakpoints.");
  const auto regs = run.out.find("(vardek) regs");
  EXPECT_LT(help, info) << run.out;
  EXPECT_LT(info, regs) << run.out;
  EXPECT_NE(run.err.find("error: not connected; use connect first"), std::string::npos);
}

// The missing path is named in the error text itself.
TEST_F(DebuggerSession, AProgramThatIsNotThereIsNamed) {
  const DebuggerRun run = Run("connect\nload /nonexistent/prog.ihx\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open /nonexistent/prog.ihx"), std::string::npos) << Describe(run);
}

TEST_F(DebuggerSession, SaveRomCacheAsAsksForTheFileNameAndWritesTheDump) {
  // The space in the name checks that the answered file name is taken whole.
  const auto dump = root / "rom cache.txt";
  // The options form's button, then the answer to its file question; then once cancelled.
  const DebuggerRun run = Run("options\n5010\n" + dump.string() + "\n5010\n\nclose\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  const std::string question = "[Save ROM Cache As ...... ] TEXT Files(*.txt), All Files\n";
  const auto first = run.out.find(question);
  ASSERT_NE(first, std::string::npos) << run.out;
  // The question is asked both times, including the cancelled one.
  EXPECT_NE(run.out.find(question, first + 1), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("form: "), std::string::npos) << run.out;
  // rfind with position 0 tests that the dump starts with "0000:".
  EXPECT_EQ(ReadFile(dump).rfind("0000:", 0), 0U) << ReadFile(dump).substr(0, 80);
}

// Runs the binary directly through popen, outside any session, and reads stdout until fread
// returns 0.
TEST_F(DebuggerSession, HelpListsOptionsAndCommands) {
  const std::string command = std::string(VARDEK_DEBUG_PATH) + " --help";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0);
  for (const char* word : {"--driver", "--3v3", "--prefix", "--port", "--cosim", "--no-peer",
                           "--batch", "--ex", "break LOC [passes N]", "x SPACE:ADDR [COUNT]"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

// Passed as an argument where a test needs compute's symbols.
const std::filesystem::path kCompute = std::filesystem::path(VARDEK_EXAMPLES_DIR) / "compute.ihx";

// Puts the prefix and project directories first, ahead of each test's own arguments.
class RefusalTest : public ProcessCheckedSession {
 protected:
  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--prefix", prefix.string(), "--project", project.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// x and write take the same bounds: bytes past the end of a space are refused, none is written,
// and the addresses shown are the target's.
TEST_F(RefusalTest, MemoryPastTheEndOfASpaceIsRefusedAndNothingIsWritten) {
  // An interactive process, fed one command at a time.
  HostProcess host(root, Args());
  // data ends at 0x7F: the undelimited x from 0x78 shows eight bytes. So two bytes from 0x7F
  // report that 1 fits. A later single-byte write there must succeed.
  const struct {
    const char* command;
    const char* said;
  } cases[] = {
      {"connect", "Init target successfully."},
      {"write data:0x7F 0x12 0x34",
       "error: 2 bytes from data:0x007F run past the end of data at "
       "data:0x007F; 1 fit"},
      {"x data:0x7F 2", "error: 2 bytes from data:0x007F run past the end of data"},
      {"write xdata:0xFFFF 1 2", "error: 2 bytes from xdata:0xFFFF run past the end of xdata"},
      {"x code:0xFFF8 16", "error: 16 bytes from code:0xFFF8 run past the end of code"},
      {"x idata:0xFF 2", "error: 2 bytes from idata:0x00FF run past the end of idata"},
      // Nothing of the refused writes reached memory: data 0x7F, P0 and xdata 0 as they were.
      {"x data:0x7F 1", "data:007F  00"},
      {"x sfr:0x80 1", "sfr:0080  FF"},
      {"x xdata:0 1", "xdata:0000  00"},
      {"x data:0x78", "data:0078  00 00 00 00 00 00 00 00 "},  // no count: up to the end
      {"write data:0x7F 0x5A", ""},
      {"x data:0x7F 1", "data:007F  5A"},
      {"disconnect", "Disconnected."},
  };
  // from is the output length before each command, so Await matches only text printed after it. An
  // empty expected text sends the command without waiting.
  for (const auto& c : cases) {
    const std::size_t from = host.Out().size();
    host.Send(c.command);
    if (*c.said != '\0') {
      EXPECT_TRUE(host.Await(c.said, Millis(10000), from)) << c.command << "\n" << host.Describe();
    }
  }
  EXPECT_EQ(host.Finish(Millis(10000)), 0) << host.Describe();
  // Checked over the whole output once the process has ended.
  EXPECT_EQ(host.Out().find("0xF0"), std::string::npos) << "a host's tagged address\n"
                                                        << host.Describe();
}

// Each refusal names what is wrong and, where it can, what would be right.
TEST_F(RefusalTest, ErrorsNameTheThingThatIsWrong) {
  // Each case is a separate run, with its own arguments and script, whose stderr must contain the
  // expected text.
  const struct {
    std::vector<std::string> args;
    const char* script;
    const char* said;
  } cases[] = {
      {{"--port", "/dev/ttyVARDEK-none"},
       "connect\n",
       "vardek-debug: no device /dev/ttyVARDEK-none"},
      {{"--uart", "/dev/ttyVARDEK-none"},
       "connect\n",
       "vardek-debug: --uart: cannot open /dev/ttyVARDEK-none: No such file or directory"},
      {{"--uart", "/dev/null"}, "connect\n", "vardek-debug: --uart: /dev/null: not a serial line"},
      {{kCompute.string()}, "print fibb\n", "error: no symbol 'fibb'; did you mean fib?"},
      {{kCompute.string()}, "break dne\n", "error: no symbol 'dne'; did you mean done?"},
      {{kCompute.string()}, "print zzzz\n", "error: no symbol 'zzzz' among the"},
      {{}, "brk main\n", "error: unknown command 'brk'; did you mean break?"},
      {{}, "help stpe\n", "error: no command 'stpe'; did you mean step?"},
      {{(root / "missing.ihx").string()}, "help\n", "vardek-debug: warning: no file "},
  };
  for (const auto& c : cases) {
    const DebuggerRun run = Run(c.script, c.args);
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.script << Describe(run);
  }
  // 2>&1 folds stderr into the pipe. The nonexistent batch file must give a nonzero exit and an
  // error that names it and the system's reason.
  const std::string command = std::string(VARDEK_DEBUG_PATH) + " --prefix " + prefix.string() +
                              " --project " + project.string() + " --batch " +
                              (root / "no-script.vdb").string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_NE(::pclose(pipe), 0);
  EXPECT_NE(text.find("cannot open the batch file " + (root / "no-script.vdb").string() +
                      ": No such file or directory"),
            std::string::npos)
      << text;
}

// help c must resolve to go's help, which lists g, continue and c as other names for it.
TEST_F(DebuggerSession, HelpForACommandGivesAnExample) {
  const DebuggerRun run = Run("help x\nhelp c\n");
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_NE(run.out.find("x SPACE:ADDR [COUNT]\n  dump memory;"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Example: x xdata:0x0100 32\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(vardek) help c\ngo [LOC]\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Also: g continue c\n  Example: go done\n"), std::string::npos)
      << run.out;
}

// A board's UART on a serial device of its own, here a pseudo-terminal as the system makes one:
// the debugger makes the line raw itself, shows what the board sends and sends the user's
// bytes unaltered, and says so when the device goes.
TEST_F(RefusalTest, ASerialDeviceForTheTargetsUart) {
  // Opens a pseudo-terminal's controlling side. grantpt and unlockpt must succeed before the path
  // from ptsname can be opened as --uart.
  const int board = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(board, 0);
  ASSERT_EQ(::grantpt(board), 0);
  ASSERT_EQ(::unlockpt(board), 0);
  const std::string device = ::ptsname(board);
  HostProcess host(root, Args({"--uart", device, "--uart-baud", "115200"}));
  // The board writes only after this startup line, so its bytes are not sent before the debugger
  // is running.
  ASSERT_TRUE(host.Await("Driver for device family", Millis(10000))) << host.Describe();
  const std::string hello = "board says hi\r\n";
  ASSERT_EQ(::write(board, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  // Expected without the carriage return that was written.
  EXPECT_TRUE(host.Await("board says hi\n", Millis(5000))) << host.Describe();
  // The \n and \x00 escapes make six bytes: four letters, a newline and a zero.
  host.Send("uart \"ping\\n\\x00\"");
  // What reaches the board: the bytes, then nothing more for a while (no echo of its own).
  std::string sent;
  // The loop gives up after 5 s. Once six bytes are in, a 300 ms poll that finds nothing ends it
  // as quiet. Otherwise it polls for 100 ms and reads up to 64 bytes.
  const auto deadline = Clock::now() + Millis(5000);
  for (bool quiet = false; !quiet && Clock::now() < deadline;) {
    pollfd wait{board, POLLIN, 0};
    quiet = sent.size() >= 6 && ::poll(&wait, 1, 300) == 0;
    if (quiet || ::poll(&wait, 1, 100) <= 0) continue;
    char chunk[64];
    const auto count = ::read(board, chunk, sizeof chunk);
    if (count > 0) sent.append(chunk, static_cast<std::size_t>(count));
  }
  // Exactly six bytes: nothing appended, the newline not translated, and no echo.
  EXPECT_EQ(sent, std::string("ping\n\0", 6)) << "line ends as sent, the zero byte, no echo";
  // Taken before the close, so the gone message must be new output.
  const std::size_t from = host.Out().size();
  ::close(board);  // unplugged
  EXPECT_TRUE(host.Await("The target's serial line is gone", Millis(5000), from))
      << host.Describe();
  // After the line is gone, uart is refused instead of writing.
  host.Send("uart \"again\"");
  EXPECT_TRUE(host.Await("error: no serial line to the target", Millis(5000), from))
      << host.Describe();
  // Losing the serial device must not change the exit status.
  EXPECT_EQ(host.Finish(Millis(10000)), 0) << host.Describe();
}

}  // namespace
}  // namespace vardek::e2e
