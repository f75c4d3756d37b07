// vardek-emu as a process, and its command line.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <gtest/gtest.h>

#include "EmulatorTestSupport.h"
#include "sim/emu/CommandLine.h"

// The environment of the test process, handed unchanged to every child through posix_spawn.
extern char** environ;

namespace vardek::sim::test {
namespace {

// Path from the VARDEK_EMU_EXECUTABLE macro. Each ChildProcess runs it and also passes it as
// argv[0].
const std::filesystem::path kExecutable = VARDEK_EMU_EXECUTABLE;

// A child process with its standard output and error on a pipe; killed and reaped if still running
// at the end.
class ChildProcess {
 public:
  // The pipe is made with O_CLOEXEC so the parent's ends do not survive exec in the child. The
  // adddup2 actions then copy the write end onto descriptors 1 and 2, which do survive exec,
  // because dup2 clears close-on-exec on the copy.
  explicit ChildProcess(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    output_ = pipeFds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error share one pipe, so ReadLine sees both streams interleaved in the
    // order written.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> argv;
    // posix_spawn takes char* const[] but does not write the strings. The pointers only need to
    // live for the call, which kExecutable and args do.
    argv.push_back(const_cast<char*>(kExecutable.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument vector must end with a null pointer.
    argv.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno, and fills pid_ only on
    // success.
    const int error =
        ::posix_spawn(&pid_, kExecutable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent's copy of the write end is already closed at this point. Without that, reads on
    // output_ would never see end-of-file after the child exits.
    if (error != 0) throw std::runtime_error("posix_spawn failed");
  }
  // A pid_ above zero means WaitForExit never reaped the child. It is killed and then waited for
  // with a blocking waitpid so no zombie remains. The read end is closed either way.
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(output_);
  }
  // A copy would close the same descriptor and signal the same process twice.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Standard output up to the first line end, or what came before `timeout`.
  std::string ReadLine(std::chrono::milliseconds timeout = 5000ms) {
    // Reads one byte per call so nothing after the newline is taken from the pipe; it stays for
    // the next ReadLine. Each poll is given only the time left before the one deadline.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    // Bytes are appended one at a time, so a newline can only ever be the last character.
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd entry{.fd = output_, .events = POLLIN, .revents = 0};
      // A passed deadline, a poll timeout (0) or a poll error (negative) all end the loop and
      // return the partial line.
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      // read returns 0 at end-of-file, once every copy of the write end is closed, and that also
      // ends the line.
      if (::read(output_, &c, 1) != 1) break;
      line += c;
    }
    // An empty result means nothing arrived. ReadAll relies on this as its stop signal.
    return line;
  }
  // Joins lines until ReadLine returns empty, i.e. end-of-file or a whole timeout with no byte.
  // Each line has its own timeout, so the total wait can exceed timeout when output keeps
  // trickling in.
  std::string ReadAll(std::chrono::milliseconds timeout = 5000ms) {
    std::string all;
    for (std::string line = ReadLine(timeout); !line.empty(); line = ReadLine(timeout)) all += line;
    return all;
  }

  // Does not wait for the signal to take effect; the tests follow it with WaitForExit.
  void Signal(int number) const { ::kill(pid_, number); }

  // The exit code, or nothing when the process does not end within `timeout`.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      // A result of 0 means the child is still running. Any other result that is not pid_ also
      // keeps the loop going until the deadline.
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

 private:
  // Stays -1 until a spawn succeeds and again after reaping; the destructor acts only on values
  // above zero.
  pid_t pid_ = -1;
  // Read end of the pipe that carries the child's standard output and error.
  int output_ = -1;
};

TEST(ExecutableTest, HelpDescribesTheOptionsAndExitsZero) {
  ChildProcess emu({"--help"});
  // The help text is read to end-of-file before waiting, so the child cannot block on a full pipe
  // while the test waits for its exit.
  const std::string text = emu.ReadAll();
  EXPECT_EQ(emu.WaitForExit(), 0);
  for (const char* option : {"--prefix", "--port", "--baud", "--program", "--connected", "--dead",
                             "--fault", "--erase-busy-reads", "--transfer-never-done"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST(ExecutableTest, UnknownOptionExitsWithAUsageError) {
  ChildProcess emu({"--frobnicate"});
  // An unknown option must end with exit code 2, as distinct from the exit code 1 used for runtime
  // failures below.
  EXPECT_EQ(emu.WaitForExit(), 2);
}

TEST(ExecutableTest, ServesALinkUntilTerminatedThenRemovesIt) {
  TempDir prefix;
  const auto program = prefix.path() / "program.hex";
  // An Intel HEX image written into the prefix; the kReadCode exchange below reads its first bytes
  // back through the line.
  std::ofstream(program) << ":03000000020030CB\n:00000001FF\n";
  // --port 9 makes the link <prefix>/dosdevices/com9.
  const auto link = prefix.path() / "dosdevices" / "com9";

  ChildProcess emu({"--prefix", prefix.path().string(), "--port", "9", "--connected", "--program",
                    program.string()});
  // The first output line must say ready and name both the link and the pseudo-terminal it points
  // to. The second line names the uart pseudo-terminal.
  const std::string ready = emu.ReadLine();
  ASSERT_NE(ready.find("ready"), std::string::npos) << ready;
  EXPECT_NE(ready.find(link.string()), std::string::npos) << ready;
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_NE(ready.find(std::filesystem::read_symlink(link).string()), std::string::npos) << ready;
  const std::string uart = emu.ReadLine();
  EXPECT_TRUE(uart.starts_with("vardek-emu uart: /dev/pts/")) << uart;
  {
    // The client lives in its own scope, so its end of the line is closed before SIGTERM is sent.
    const RawClient client(link);
    // With --connected, the connect exchange answers the data byte 1.
    EXPECT_EQ(client.Exchange(emucmd::kConnect, 0x10000000, 1).data, Bytes{1});
    EXPECT_EQ(client.Exchange(emucmd::kReadCode, 0xFF000000, 3).data, (Bytes{0x02, 0x00, 0x30}));
  }
  emu.Signal(SIGTERM);
  EXPECT_EQ(emu.WaitForExit(), 0);
  // symlink_status inspects the link itself, so even a link whose target is gone would count as
  // still existing here.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// One stand-in per prefix and port: a second one refuses, naming the pseudo-terminal of the
// first, and takes nothing from it. A stand-in that was killed holds the port no longer.
TEST(ExecutableTest, ASecondStandInOnThePortIsRefusedAndTakesNothing) {
  TempDir prefix;
  const auto link = prefix.path() / "dosdevices" / "com6";
  // All three processes below use the same prefix and port.
  const std::vector<std::string> args{"--prefix", prefix.path().string(), "--port", "6"};
  ChildProcess first(args);
  // Waiting for ready guarantees the first process holds the port before the second one starts.
  ASSERT_NE(first.ReadLine().find("ready"), std::string::npos);
  // The first process's pseudo-terminal, kept to check that the refused second process does not
  // repoint the link.
  const auto slave = std::filesystem::read_symlink(link);
  {
    ChildProcess second(args);
    // The shorter 1000 ms timeout is used because the refusal should be immediate. rfind with
    // position 0 is a starts-with test on the message.
    const std::string said = second.ReadAll(1000ms);
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_EQ(said.rfind("vardek-emu: ", 0), 0U) << said;
    EXPECT_NE(said.find(link.string()), std::string::npos) << said;
    EXPECT_NE(said.find(slave.string()), std::string::npos) << said;
  }
  // After the refusal, the link still targets the first terminal and the first process still
  // answers on it.
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), slave);
  {
    const RawClient client(link);
    EXPECT_TRUE(client.Exchange(emucmd::kConnect, 0x10000000, 1).crcOk);
  }
  // SIGKILL cannot be caught, so the killed process gets no chance to clean up. The third start
  // shows a dead holder no longer blocks the port.
  first.Signal(SIGKILL);
  // Only the reaping matters here; the exit code is not checked.
  first.WaitForExit();
  ChildProcess next(args);
  const std::string ready = next.ReadLine();
  ASSERT_NE(ready.find("ready"), std::string::npos) << ready;
  const RawClient client(link);
  EXPECT_TRUE(client.Exchange(emucmd::kConnect, 0x10000000, 1).crcOk);
}

TEST(ExecutableTest, InterruptStopsItToo) {
  TempDir prefix;
  // not-done with answers=all makes every answer carry the not-done status, and the exchange below
  // confirms the process was serving before SIGINT.
  ChildProcess emu(
      {"--prefix", prefix.path().string(), "--port", "2", "--fault", "not-done,answers=all"});
  ASSERT_NE(emu.ReadLine().find("ready"), std::string::npos);
  {
    const RawClient client(prefix.path() / "dosdevices" / "com2");
    EXPECT_EQ(client.Exchange(emucmd::kReadPc, 0, 2).statusB, frame::kStatusNotDone);
  }
  emu.Signal(SIGINT);
  EXPECT_EQ(emu.WaitForExit(), 0);
}

TEST(ExecutableTest, UnreadableProgramFailsBeforeServing) {
  TempDir prefix;
  ChildProcess emu(
      {"--prefix", prefix.path().string(), "--program", (prefix.path() / "missing.hex").string()});
  EXPECT_EQ(emu.WaitForExit(), 1);
  EXPECT_FALSE(std::filesystem::exists(prefix.path() / "dosdevices" / "com1"));
}

// Takes the arguments by value so tests can pass braced lists of string_view directly.
std::variant<EmulatorSetup, std::string> Parse(std::vector<std::string_view> args) {
  return ParseEmulatorCommandLine(args);
}

TEST(CommandLineTest, ReadsEveryOption) {
  // Mixes the "--opt value" and "--opt=value" forms. Repeated --fault options are kept in the
  // order given. command=0x11 must come out as emucmd::kReadCode, and answers=all as
  // Fault::kAllFollowing.
  const auto parsed = Parse({"--prefix",
                             "/tmp/p",
                             "--port=12",
                             "--baud",
                             "16360",
                             "--program",
                             "a.hex",
                             "--connected",
                             "--connect-answer",
                             "0",
                             "--dead",
                             "--erase-busy-reads",
                             "60",
                             "--program-busy-reads=4",
                             "--done-delay-reads",
                             "2",
                             "--transfer-never-done",
                             "--write-enable-never-latches",
                             "--fault",
                             "truncated,answers=2,command=0x11,after=5",
                             "--fault",
                             "silence,answers=all"});
  ASSERT_TRUE(std::holds_alternative<EmulatorSetup>(parsed)) << std::get<std::string>(parsed);
  const auto& setup = std::get<EmulatorSetup>(parsed);
  EXPECT_EQ(setup.options.prefix, "/tmp/p");
  EXPECT_EQ(setup.options.comPort, 12);
  EXPECT_EQ(setup.options.baudRate, 16360u);
  EXPECT_TRUE(setup.options.deadPort);
  EXPECT_EQ(setup.program, std::filesystem::path("a.hex"));
  EXPECT_TRUE(setup.connected);
  EXPECT_EQ(setup.connectAnswer, 0);
  EXPECT_EQ(setup.flash.eraseBusyStatusReads, 60u);
  EXPECT_EQ(setup.flash.programBusyStatusReads, 4u);
  EXPECT_EQ(setup.flash.transferDoneDelayReads, 2u);
  EXPECT_TRUE(setup.flash.transferNeverDone);
  EXPECT_TRUE(setup.flash.writeEnableNeverLatches);
  ASSERT_EQ(setup.faults.size(), 2u);
  EXPECT_EQ(setup.faults[0].kind, FaultKind::Truncated);
  EXPECT_EQ(setup.faults[0].answers, 2u);
  EXPECT_EQ(setup.faults[0].command, emucmd::kReadCode);
  EXPECT_EQ(setup.faults[0].truncateAfter, 5u);
  EXPECT_EQ(setup.faults[1].kind, FaultKind::Silence);
  EXPECT_EQ(setup.faults[1].answers, Fault::kAllFollowing);
  EXPECT_EQ(setup.faults[1].command, std::nullopt);
}

TEST(CommandLineTest, CorruptFlashTakesOneCodeAddress) {
  const auto parsed = Parse({"--corrupt-flash", "0x7A"});
  ASSERT_TRUE(std::holds_alternative<EmulatorSetup>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<EmulatorSetup>(parsed).corruptFlashByte, 0x7A);
  // Without the option the optional stays empty.
  EXPECT_FALSE(std::get<EmulatorSetup>(Parse({})).corruptFlashByte);
  // 0x10000, a non-number and an empty value are each refused, while 0x7A above is accepted.
  for (const std::string_view bad : {"0x10000", "done", ""})
    EXPECT_TRUE(std::holds_alternative<std::string>(Parse({"--corrupt-flash", bad}))) << bad;
}

TEST(CommandLineTest, DefaultsServeComOneOfTheDriversPrefixUnpaced) {
  // getenv's pointer may be invalidated by setenv, so the old value is copied into restore before
  // the variable is changed.
  const char* saved = std::getenv("VARDEK_PREFIX");
  const std::optional<std::string> restore =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("VARDEK_PREFIX", "/tmp/the-prefix", 1);
  const auto parsed = Parse({});
  // The environment is put back before any assertion, so a failing ASSERT cannot leave
  // VARDEK_PREFIX changed for later tests.
  if (restore)
    ::setenv("VARDEK_PREFIX", restore->c_str(), 1);
  else
    ::unsetenv("VARDEK_PREFIX");
  ASSERT_TRUE(std::holds_alternative<EmulatorSetup>(parsed));
  const auto& setup = std::get<EmulatorSetup>(parsed);
  EXPECT_EQ(setup.options.prefix, "/tmp/the-prefix");
  EXPECT_EQ(setup.options.comPort, 1);
  EXPECT_EQ(setup.options.baudRate, 0u);
  EXPECT_FALSE(setup.options.recordRequests);
  EXPECT_FALSE(setup.help);
  EXPECT_TRUE(setup.faults.empty());
}

TEST(CommandLineTest, RefusesBadInput) {
  // Each list is parsed on its own and must be refused. The cases cover a missing value, port 0, a
  // non-numeric port, a negative baud, an unknown option, a value given to a flag, and an unknown
  // fault kind. They also cover answers=0, answers with no value, a command above 255, an unknown
  // fault key and a non-numeric count.
  const std::vector<std::vector<std::string_view>> bad{{"--port"},
                                                       {"--port", "0"},
                                                       {"--port", "com3"},
                                                       {"--baud", "-1"},
                                                       {"--nonsense"},
                                                       {"--connected=1"},
                                                       {"--fault", "gremlins"},
                                                       {"--fault", "silence,answers=0"},
                                                       {"--fault", "silence,answers"},
                                                       {"--fault", "bad-crc,command=300"},
                                                       {"--fault", "truncated,colour=red"},
                                                       {"--erase-busy-reads", "many"}};
  for (const auto& args : bad) {
    const auto parsed = Parse(args);
    // Prints the option and, when present, its value, so a failure names the case.
    EXPECT_TRUE(std::holds_alternative<std::string>(parsed))
        << args[0] << (args.size() > 1 ? args[1] : "");
  }
}

TEST(CommandLineTest, HelpIsAFlag) {
  // The long and short forms both parse successfully with help set, rather than returning an error
  // string.
  for (const std::string_view flag : {"--help", "-h"}) {
    const auto parsed = Parse({flag});
    ASSERT_TRUE(std::holds_alternative<EmulatorSetup>(parsed));
    EXPECT_TRUE(std::get<EmulatorSetup>(parsed).help);
  }
}

}  // namespace
}  // namespace vardek::sim::test
