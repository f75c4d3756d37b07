// vardek-debug as a process against stand-ins that fail: killed, gone, silent, damaging their
// answers, dropping the connection; and configuration files it cannot write or read cleanly.
// Every case ends with the driver's own message, leaves the configuration file as it was,
// lets the host start a new session and leaves no process behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FaultHarness.h"

namespace vardek::e2e {
namespace {

const std::filesystem::path kExamples = VARDEK_EXAMPLES_DIR;
const std::string kHex = (kExamples / "compute.ihx").string();
const std::string kEmuPath =
    (std::filesystem::path(VARDEK_DEBUG_PATH).parent_path().parent_path() / "sim/emu/vardek-emu")
        .string();

constexpr char kTimeoutBox[] = "[Vardek] 命令请求超时!请检查或复位仿真器。";
constexpr char kCircuitBox[] = "[Vardek] 电路请求失败!请检查仿真器连接。";
constexpr char kGone[] = "The target is gone; connect again.";
constexpr char kInitOk[] = "Init target successfully.";
constexpr char kInitFailed[] = "Init target failed.";

// As a user's file looks after a few sessions on Windows: the keys the host and the driver
// write hold the values they write, so that a session must leave it byte for byte.
constexpr char kIni[] =
    "[Settings]\r\nDebugType=0\r\nComPort=3\r\nBaudRate=115200\r\nXtal=12\r\nBegAdr=256\r\n"
    "\r\n[UserSettings]\r\nDisValidOnly=0\r\n\r\n[Workbench]\r\n; kept as the user left it\r\n"
    "Layout=two panes\r\n";

bool IsRoot() { return ::geteuid() == 0; }

class FaultTest : public ProcessCheckedSession {
 protected:
  void SetUp() override {
    ProcessCheckedSession::SetUp();
    std::filesystem::create_directories(IniPath().parent_path());
    std::filesystem::create_directories(project);
    WriteIni(kIni);
  }
  void TearDown() override {
    // A test that took permissions away gives them back, so that the folder can go.
    std::error_code ignored;
    std::filesystem::permissions(project, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    ProcessCheckedSession::TearDown();
  }

  std::filesystem::path IniPath() const { return prefix / "drive_c/Tavmor/Vardek.ini"; }
  void WriteIni(const std::string& text) { std::ofstream(IniPath(), std::ios::binary) << text; }
  void UseProjectOptions(const std::string& text) {
    std::ofstream(project / "vardek-project.opt") << text << "\n";
  }

  std::vector<std::string> HostArgs(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--prefix", prefix.string(), "--project", project.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // A whole script on the input, then the exit, bounded.
  std::string RunFed(const std::string& script, std::vector<std::string> more,
                     Millis limit = Millis(60000)) {
    HostProcess host(root, HostArgs(std::move(more)));
    host.Send(script);
    EXPECT_EQ(host.Finish(limit), 0) << host.Describe();
    return host.Out();
  }

  // vardek-debug --batch with script; its exit status and output.
  std::pair<int, std::string> RunBatch(const std::string& script, std::vector<std::string> more,
                                       Millis limit = Millis(60000)) {
    const auto file = root / "batch.vdb";
    std::ofstream(file) << script;
    more.insert(more.begin(), {"--batch", file.string()});
    HostProcess host(root, HostArgs(std::move(more)));
    const int status = host.Finish(limit);
    return {status, host.Out()};
  }

  // A new host on the same prefix and project reaches a healthy stand-in.
  void ExpectNewSession(std::vector<std::string> more = {}) {
    const auto [status, out] = RunBatch("connect\nx data:0x30 2\ndisconnect\n", std::move(more));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
    EXPECT_NE(out.find("data:0030 "), std::string::npos) << out;
  }

  void ExpectIniKept(const std::string& before = kIni) const {
    EXPECT_EQ(ReadFile(IniPath()), before) << "the configuration file changed";
  }

  // The emulator stand-in as the test's own process, linked as COM3 in the prefix.
  std::unique_ptr<StandIn> StartEmulator(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--prefix", prefix.string(), "--port", "3"};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<StandIn>(kEmuPath, args, root / "emu.log", "vardek-emu ready");
  }
  std::string SlaveOf(const StandIn& emulator) const {
    const std::string log = emulator.Log();
    const auto at = log.find("slave ");
    return log.substr(at + 6, log.find(' ', at + 6) - at - 6);
  }
};

// The text between the echo of command number `index` (counting those equal to command)
// and the next prompt.
std::string Section(const std::string& out, const std::string& command, int index = 0) {
  std::size_t at = 0;
  for (int i = 0; i <= index; ++i) {
    at = out.find("(vardek) " + command + "\n", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return {};
  }
  const std::size_t begin = at + 10 + command.size();
  const std::size_t end = out.find("(vardek) ", begin);
  return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// --- every stand-in fault kind on every command group of the emulator link ----------------

struct CommandGroup {
  const char* name;
  int command;          // the code whose answers the fault damages
  const char* setup;    // lines before the command
  const char* action;   // the command that meets the fault
  const char* check;    // run afterwards, in a working session
  const char* checked;  // what the check prints
  const char* retried;  // what the action prints when all three attempts are damaged
};

const CommandGroup kGroups[] = {
    {"Connect", 254, "", "connect", "x data:0x30 2", "data:0030  00 00", kInitOk},
    {"MemoryRead", 11, "connect", "x data:0x30 4", "x data:0x30 4", "data:0030  00 00 00 00",
     "error: cannot read 0x30: the target failed the read at data:0x0030"},
    {"MemoryWrite", 14, "connect", "write xdata:0x100 0x11 0x22", "x xdata:0x100 2", "xdata:0100 ",
     "error: cannot write 0x100: the target failed the write at xdata:0x0100"},
    {"SfrRead", 13, "connect", "x sfr:0x90 1", "x sfr:0x90 1", "sfr:0090  FF",
     "error: cannot read 0x90: the target failed the read at sfr:0x0090"},
    // The host learns nothing of a failed step or wait; the session must go on.
    {"Step", 8, "connect", "step", "step", "Stepped to 0x", ""},
    {"Breakpoint", 21, "connect\nbreak done", "go", "go", "Breakpoint 1, 0x007A <done>",
     "*** AGDI-Error: can't setup break at 0xFF00007A"},
    {"Run", 9, "connect\nbreak done", "go", "go", "Breakpoint 1, 0x007A <done>", ""},
    {"FlashVerify", 33, "connect", "", "", "", ""},  // the file's path is filled in by Group()
};

struct FaultKindCase {
  const char* name;
  bool lost;        // the link gives the target up
  const char* box;  // the message box of the loss
};

const FaultKindCase kKinds[] = {
    {"bad-crc", false, ""},
    {"missing-start", false, ""},
    {"oversized-length", false, ""},
    {"not-done", false, ""},
    {"damaged-start", false, ""},
    {"damaged-length", false, ""},
    {"circuit-failure", true, kCircuitBox},
    {"truncated", true, kTimeoutBox},
    {"silence", true, kTimeoutBox},
    {"hang-up", true, kTimeoutBox},
};

CommandGroup GroupAt(std::size_t index) {
  CommandGroup group = kGroups[index];
  if (std::string(group.name) == "FlashVerify") {
    // Program and verify, without the erase and its 3 s.
    static const std::string load = "load " + kHex;
    group = {"FlashVerify",
             33,
             "connect",
             load.c_str(),
             load.c_str(),
             "Flash Verify Done: 277 bytes verified.",
             "*** Error: Flash Verify Failed at 0000"};
  }
  return group;
}

// One host per command group, all at once: the exchange timeouts of the lost kinds overlap.
class EmulatorFaultTable : public FaultTest, public testing::WithParamInterface<int> {
 protected:
  struct GroupRun {
    CommandGroup group;
    std::filesystem::path folder, prefix, project;
    std::unique_ptr<HostProcess> host;
    std::string out;
  };

  std::vector<std::string> ArgsFor(const GroupRun& run, std::vector<std::string> more) const {
    std::vector<std::string> args{"--prefix", run.prefix.string(), "--project",
                                  run.project.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  void Check(const GroupRun& run, const FaultKindCase& kind) const {
    SCOPED_TRACE(run.group.name);
    const CommandGroup& group = run.group;
    const std::string& out = run.out;
    const bool hangUp = std::string(kind.name) == "hang-up";
    const std::string action = Section(out, group.action);
    if (group.command == 254) {
      // The connect scan tries the port again and the fault is used up. A hung-up emulator
      // is gone, but the scan may meet another stand-in on its freed pseudo-terminal.
      if (!hangUp) {
        EXPECT_NE(action.find(kInitOk), std::string::npos) << out;
      }
      EXPECT_EQ(out.find(kGone), std::string::npos) << out;
    } else if (kind.lost) {
      EXPECT_NE(action.find(kind.box), std::string::npos) << out;
      EXPECT_NE(action.find(kGone), std::string::npos) << out;
      if (!hangUp) {
        EXPECT_NE(Section(out, "connect", 1).find(kInitOk), std::string::npos) << out;
      }
    } else {
      EXPECT_EQ(action.find(kTimeoutBox), std::string::npos) << out;
      EXPECT_EQ(action.find(kCircuitBox), std::string::npos) << out;
      EXPECT_EQ(action.find(kGone), std::string::npos) << "a damaged answer loses nothing:\n"
                                                       << out;
      EXPECT_NE(action.find(group.retried), std::string::npos) << out;
    }
    if (!hangUp) {
      // Same host, same driver: the session works.
      const bool again = std::string(group.check) == group.action;
      EXPECT_NE(Section(out, group.check, again ? 1 : 0).find(group.checked), std::string::npos)
          << out;
      EXPECT_NE(out.find("Disconnected."), std::string::npos) << out;
    }
    EXPECT_EQ(ReadFile(run.prefix / "drive_c/Tavmor/Vardek.ini"), kIni)
        << "the configuration file changed";
  }
};

TEST_P(EmulatorFaultTable, EveryCommandGroupEndsWithTheDriversMessageAndTheHostGoesOn) {
  const FaultKindCase kind = kKinds[GetParam()];
  const bool hangUp = std::string(kind.name) == "hang-up";
  std::vector<GroupRun> runs;
  for (std::size_t i = 0; i < std::size(kGroups); ++i) {
    GroupRun run;
    run.group = GroupAt(i);
    run.folder = root / run.group.name;
    run.prefix = run.folder / "prefix";
    run.project = run.folder / "project";
    std::filesystem::create_directories(run.prefix / "drive_c/Tavmor");
    std::filesystem::create_directories(run.project);
    std::ofstream(run.prefix / "drive_c/Tavmor/Vardek.ini", std::ios::binary) << kIni;
    std::ofstream(run.project / "vardek-project.opt") << "-S3 -B115200 -O1536\n";
    runs.push_back(std::move(run));
  }
  for (GroupRun& run : runs) {
    // A lost target is lost at the first damaged answer; the others are retried, and all
    // three attempts meet the fault.
    const std::string fault = std::string(kind.name) + ",answers=" + (kind.lost ? "1" : "3") +
                              ",command=" + std::to_string(run.group.command);
    std::string script = run.group.setup;
    if (!script.empty()) script += "\n";
    script += std::string(run.group.action) + "\n";
    // A hung-up emulator is gone for good: the new session is a new host below.
    if (kind.lost && run.group.command != 254 && !hangUp) script += "connect\n";
    if (!hangUp) script += std::string(run.group.check) + "\ndisconnect\n";
    run.host = std::make_unique<HostProcess>(
        run.folder, ArgsFor(run, {kHex, "--go-timeout", "20", "--emu-arg=--program=" + kHex,
                                  "--emu-arg=--fault=" + fault}));
    run.host->Send(script);
  }
  for (GroupRun& run : runs) {
    EXPECT_EQ(run.host->Finish(Millis(60000)), 0) << run.group.name << "\n" << run.host->Describe();
    run.out = run.host->Out();
    Check(run, kind);
  }
  if (!hangUp) return;
  ExpectNoProcessLeft();
  for (GroupRun& run : runs) {
    const auto file = run.folder / "again.vdb";
    std::ofstream(file) << "connect\nx data:0x30 2\ndisconnect\n";
    run.host = std::make_unique<HostProcess>(run.folder, ArgsFor(run, {"--batch", file.string()}));
  }
  for (GroupRun& run : runs) {
    SCOPED_TRACE(run.group.name);
    EXPECT_EQ(run.host->Finish(Millis(30000)), 0) << run.host->Describe();
    EXPECT_NE(run.host->Out().find(kInitOk), std::string::npos) << run.host->Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryStandInFault, EmulatorFaultTable,
                         testing::Range(0, static_cast<int>(std::size(kKinds))),
                         [](const testing::TestParamInfo<int>& info) {
                           std::string name;
                           for (const char c : std::string(kKinds[info.param].name))
                             name += c == '-' ? '_' : c;
                           return name;
                         });

// --- the emulator and its port -------------------------------------------------------------

TEST_F(FaultTest, EmulatorKilledInTheMiddleOfADownload) {
  UseProjectOptions("-S3 -B115200 -O1536");
  // A slow line, so that the download is under way for a while.
  auto emulator = StartEmulator({"--baud", "4800"});
  ASSERT_TRUE(emulator->started());
  HostProcess host(root, HostArgs({"--port", SlaveOf(*emulator)}));
  host.Send("connect\nload " + kHex);
  ASSERT_TRUE(host.Await("Loading...", Millis(10000))) << host.Describe();
  std::this_thread::sleep_for(Millis(150));
  emulator->Kill();
  ASSERT_TRUE(host.Await("error: the download failed", Millis(15000))) << host.Describe();
  const std::string lost = Section(host.Out(), "load " + kHex);
  EXPECT_NE(lost.find(kTimeoutBox), std::string::npos) << host.Describe();
  EXPECT_NE(lost.find("*** Error: Flash Write Failed at 0000"), std::string::npos)
      << host.Describe();
  EXPECT_NE(lost.find(kGone), std::string::npos) << host.Describe();

  // The emulator plugged in again: the same host connects and downloads.
  emulator = StartEmulator();
  ASSERT_TRUE(emulator->started());
  host.Send("connect\nload " + kHex + "\ndisconnect");
  EXPECT_EQ(host.Finish(Millis(30000)), 0);
  const std::string out = host.Out();
  EXPECT_NE(Section(out, "connect", 1).find(kInitOk), std::string::npos) << out;
  EXPECT_NE(Section(out, "load " + kHex, 1).find("Flash Verify Done: 277 bytes verified."),
            std::string::npos)
      << out;
  ExpectIniKept();
}

TEST_F(FaultTest, PortGoneBetweenSessions) {
  auto emulator = StartEmulator();
  ASSERT_TRUE(emulator->started());
  HostProcess host(root, HostArgs({"--port", SlaveOf(*emulator)}));
  host.Send("connect\ndisconnect");
  ASSERT_TRUE(host.Await("Disconnected.", Millis(10000))) << host.Describe();
  emulator->Stop();  // the device and its link go
  host.Send("connect");
  // No port answers: the configured one and the scan cost no exchange timeouts.
  ASSERT_TRUE(host.Await(kInitFailed, Millis(10000))) << host.Describe();
  EXPECT_NE(host.Out().find("error: connect failed"), std::string::npos) << host.Describe();

  emulator = StartEmulator();
  ASSERT_TRUE(emulator->started());
  host.Send("connect\nx data:0x30 2\ndisconnect");
  EXPECT_EQ(host.Finish(Millis(20000)), 0);
  EXPECT_NE(Section(host.Out(), "connect", 2).find(kInitOk), std::string::npos) << host.Describe();
  ExpectIniKept();
}

TEST_F(FaultTest, ALineThatNeverAnswersFailsTheConnectWithinItsTimeouts) {
  auto emulator = StartEmulator({"--dead"});
  ASSERT_TRUE(emulator->started());
  HostProcess host(root, HostArgs({"--port", SlaveOf(*emulator)}));
  host.Send("connect");
  // The configured port and its second try in the scan: one exchange timeout each.
  ASSERT_TRUE(host.Await(kInitFailed, Millis(20000))) << host.Describe();
  EXPECT_EQ(host.Out().find(kInitOk), std::string::npos) << host.Describe();

  emulator->Stop();
  emulator = StartEmulator();
  ASSERT_TRUE(emulator->started());
  host.Send("connect\nx data:0x30 2\ndisconnect");
  EXPECT_EQ(host.Finish(Millis(20000)), 0);
  EXPECT_NE(Section(host.Out(), "connect", 1).find(kInitOk), std::string::npos) << host.Describe();
  ExpectIniKept();
}

TEST_F(FaultTest, BatchRunEndsAtTheLossWithExitStatusOne) {
  const auto [status, out] =
      RunBatch("connect\nx data:0x30 4\nx data:0x30 4\n", {"--emu-arg=--fault=silence,command=11"});
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find(kTimeoutBox), std::string::npos) << out;
  EXPECT_NE(out.find(kGone), std::string::npos) << out;
  EXPECT_EQ(Section(out, "x data:0x30 4", 1), "") << "the batch stops at the failure:\n" << out;
  ExpectIniKept();
  ExpectNoProcessLeft();
  ExpectNewSession();
}

// --- the co-simulation peer ------------------------------------------------------------------

class PeerFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    // The co-simulation link sets breakpoints with the program memory as plain code RAM.
    ini_ = std::string(kIni);
    ini_.replace(ini_.find("DebugType=0"), 11, "DebugType=1");
    ini_.replace(ini_.find("ComPort=3"), 9, "ComPort=" + std::to_string(port_));
    ini_.replace(ini_.find("BegAdr=256\r\n"), 12, "BegAdr=256\r\nbUseFlash=0\r\n");
    WriteIni(ini_);
    UseProjectOptions("-S3 -B115200 -O768");
  }
  std::unique_ptr<StandIn> StartPeer(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"--port", std::to_string(port_), "--program", kHex};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<StandIn>(VARDEK_COSIM_PATH, args, root / "peer.log",
                                     "vardek-cosim connecting");
  }
  std::vector<std::string> CoSimArgs() const {
    return {kHex,           "--cosim", "--no-peer", "--cosim-port", std::to_string(port_),
            "--go-timeout", "20"};
  }

  const int port_ = 20000 + (::getpid() * 7) % 20000;
  std::string ini_;
};

TEST_F(PeerFaultTest, PeerDropsTheConnectionDuringARun) {
  auto peer = StartPeer();
  ASSERT_TRUE(peer->started());
  HostProcess host(root, HostArgs(CoSimArgs()));
  host.Send("connect\ngo");  // no breakpoint: the program runs on
  ASSERT_TRUE(host.Await("(vardek) go", Millis(15000))) << host.Describe();
  ASSERT_NE(host.Out().find(kInitOk), std::string::npos) << host.Describe();
  std::this_thread::sleep_for(Millis(300));
  peer->Kill();
  ASSERT_TRUE(host.Await("WaitBp  Error!", Millis(10000))) << host.Describe();

  // The user starts the simulator again first: it must wait for the new session's server.
  peer = StartPeer();
  ASSERT_TRUE(peer->started());
  std::this_thread::sleep_for(Millis(300));
  host.Send("connect\nbreak done\ngo\ndisconnect");
  EXPECT_EQ(host.Finish(Millis(30000)), 0);
  const std::string out = host.Out();
  EXPECT_EQ(out.find("Time limit of the go reached"), std::string::npos) << out;
  EXPECT_NE(Section(out, "connect", 1).find(kInitOk), std::string::npos) << out;
  EXPECT_NE(Section(out, "go", 1).find("Breakpoint 1, 0x007A <done>"), std::string::npos) << out;
  ExpectIniKept(ini_);
}

struct PeerShape {
  const char* name;
  const char* fault;
};

class PeerFaultTable : public PeerFaultTest, public testing::WithParamInterface<PeerShape> {};

// Shaped answers on every command group: the opening exchange, memory, registers, breakpoints
// and the run all come through.
TEST_P(PeerFaultTable, EveryCommandGroupComesThrough) {
  auto peer = StartPeer({"--fault", GetParam().fault});
  ASSERT_TRUE(peer->started());
  const std::string out = RunFed(
      "connect\nx data:0x30 4\nwrite xdata:0x100 0x11 0x22\nx xdata:0x100 2\nregs\n"
      "break done\ngo\nx fib 4\ndisconnect\n",
      CoSimArgs());
  EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
  EXPECT_NE(out.find("data:0030  00 00 00 00"), std::string::npos) << out;
  EXPECT_NE(out.find("xdata:0100  11 22"), std::string::npos) << out;
  EXPECT_NE(out.find("Sys: A="), std::string::npos) << out;
  EXPECT_NE(out.find("Breakpoint 1, 0x007A <done>"), std::string::npos) << out;
  EXPECT_NE(out.find("data:0008  00 01 01 02"), std::string::npos) << out;
  EXPECT_EQ(out.find("error:"), std::string::npos) << out;
  ExpectIniKept(ini_);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PeerFaultTable,
                         testing::Values(PeerShape{"Slow", "slow,answers=100,delay=2"},
                                         PeerShape{"Empty", "empty,answers=40,after=10"},
                                         PeerShape{"Short", "short,answers=all"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PeerFaultTest, PeerThatDropsInTheOpeningExchangeFailsTheConnect) {
  auto peer = StartPeer({"--fault", "drop,after=0"});
  ASSERT_TRUE(peer->started());
  HostProcess host(root, HostArgs(CoSimArgs()));
  host.Send("connect");
  ASSERT_TRUE(host.Await("error: connect failed", Millis(15000))) << host.Describe();
  EXPECT_NE(host.Out().find(kInitFailed), std::string::npos) << host.Describe();
  peer = StartPeer();
  ASSERT_TRUE(peer->started());
  host.Send("connect\nx data:0x30 2\ndisconnect");
  EXPECT_EQ(host.Finish(Millis(30000)), 0);
  EXPECT_NE(Section(host.Out(), "connect", 1).find(kInitOk), std::string::npos) << host.Describe();
  ExpectIniKept(ini_);
}

TEST_F(PeerFaultTest, PeerThatGoesSilentDuringARunIsGivenUp) {
  auto peer = StartPeer({"--fault", "silence,after=60"});
  ASSERT_TRUE(peer->started());
  const std::string out = RunFed("connect\ngo\ndisconnect\n", CoSimArgs(), Millis(90000));
  EXPECT_NE(Section(out, "go").find("WaitBp  Error!"), std::string::npos) << out;
  ExpectIniKept(ini_);
}

// --- the configuration file and the project folder -----------------------------------------

TEST_F(FaultTest, UnwritableIniFileIsLeftAsItIs) {
  if (IsRoot()) GTEST_SKIP() << "root writes a read-only file; the ordinary-user pass runs this";
  // A port the scan must find: the driver's write of the found port fails as well.
  const std::string ini = std::string("[Settings]\r\nDebugType=0\r\nComPort=5\r\nXtal=12\r\n");
  WriteIni(ini);
  std::filesystem::permissions(IniPath(), std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  const auto [status, out] = RunBatch("connect\nx data:0x30 2\ndisconnect\n", {});
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("cannot write " + IniPath().string()), std::string::npos) << out;
  EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
  ExpectIniKept(ini);
  std::filesystem::permissions(IniPath(), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  ExpectNewSession();
}

TEST_F(FaultTest, UnwritableProjectFolderLosesOnlyTheLogAndTheProjectFile) {
  if (IsRoot())
    GTEST_SKIP() << "root writes into a read-only folder; the ordinary-user pass runs this";
  std::filesystem::remove(project / "vardek-project.opt");
  std::filesystem::permissions(
      project, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const auto [status, out] = RunBatch("connect\nx data:0x30 2\ndisconnect\n", {"--log"});
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
  EXPECT_NE(out.find("data:0030 "), std::string::npos) << out;
  EXPECT_NE(out.find("cannot write " + (project / "vardek-project.opt").string()),
            std::string::npos)
      << out;
  EXPECT_TRUE(std::filesystem::is_empty(project));
  std::filesystem::permissions(project, std::filesystem::perms::owner_all);
}

struct CorruptIni {
  const char* name;
  std::string text;
};

class CorruptIniTest : public FaultTest, public testing::WithParamInterface<CorruptIni> {};

// Whatever the file holds, the session runs with the host's settings and the lines the host
// does not own stay as they were.
TEST_P(CorruptIniTest, TheSessionRunsAndNothingElseChanges) {
  WriteIni(GetParam().text);
  const auto [status, out] = RunBatch("connect\nx data:0x30 2\ndisconnect\n", {}, Millis(30000));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
  const std::string after = ReadFile(IniPath());
  // Every byte of the old file is still there, in order, apart from the host's own keys.
  std::string rest = after;
  for (const char* key : {"DebugType=0", "ComPort=3"}) {
    const auto at = rest.find(key);
    ASSERT_NE(at, std::string::npos) << key << " in\n" << after;
    rest.erase(at, std::string(key).size());
  }
  std::string old = GetParam().text;
  for (const char* key : {"DebugType=1", "DebugType=abc", "ComPort=7", "ComPort=", "DebugType="})
    if (const auto at = old.find(key); at != std::string::npos)
      old.erase(at, std::string(key).size());
  std::size_t from = 0;
  for (const char c : old) {
    from = rest.find(c, from);
    ASSERT_NE(from, std::string::npos) << "lost from the file:\n"
                                       << GetParam().text << "\nnow:\n"
                                       << after;
    ++from;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptIniTest,
    testing::Values(
        CorruptIni{"Binary", std::string("\x00\xff\xfe[Set\x00tings]\n\x01\x02=\x03\n", 16) +
                                 "[Settings]\nDebugType=1\nXtal=7\n"},
        CorruptIni{"NotNumbers", "[Settings]\r\nDebugType=abc\r\nComPort=\r\nBaudRate=fast\r\n"},
        CorruptIni{"OldMacLineEnds", "[Settings]\rDebugType=1\rComPort=7\rXtal=12\r[Other]\rA=1\r"},
        CorruptIni{"MixedLineEndsNoLastEnd",
                   "; hand edited\n[settings]\r\nDebugType=1\nComPort=7\r\n[UserSettings]\nX=1"},
        CorruptIni{"UnclosedSection", "[Settings\nDebugType=1\n[Settings]\nComPort=7\n"},
        CorruptIni{"HugeLine", "[Settings]\nNote=" + std::string(200000, 'x') + "\nDebugType=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, AnIniThatIsNotAFileDoesNotHoldTheHost) {
  std::filesystem::remove(IniPath());
  ASSERT_EQ(::mkfifo(IniPath().c_str(), 0644), 0);
  const auto [status, out] = RunBatch("connect\nx data:0x30 2\ndisconnect\n", {}, Millis(30000));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("cannot write " + IniPath().string()), std::string::npos) << out;
  EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_fifo(IniPath()));
}

}  // namespace
}  // namespace vardek::e2e
