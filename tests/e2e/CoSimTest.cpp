// vardek-debug with the co-simulation link as a user runs it: downloads with verify and a
// pass-counted breakpoint with the program memory as flash and as plain code memory, and
// peers that are slow or hostile.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "FaultHarness.h"

namespace vardek::e2e {
namespace {

const std::string kHex = (std::filesystem::path(VARDEK_EXAMPLES_DIR) / "compute.ihx").string();
constexpr char kStopAtDone[] = "Breakpoint 1, 0x007A <done>";
constexpr char kInitOk[] = "Init target successfully.";
constexpr char kInitFailed[] = "Init target failed.";

class CoSimTest : public ProcessCheckedSession {
 protected:
  // As a user sets it: the settings file edited by hand.
  void UseFlashSetting(int useFlash) {
    std::filesystem::create_directories(prefix / "drive_c/Tavmor");
    std::ofstream(prefix / "drive_c/Tavmor/Vardek.ini")
        << "[Settings]\r\nbUseFlash=" << useFlash << "\r\n";
  }
  std::vector<std::string> CoSimArgs(bool ownPeer = true) const {
    std::vector<std::string> args{kHex, "--cosim", "--cosim-port", std::to_string(port_)};
    if (!ownPeer) args.push_back("--no-peer");
    return args;
  }
  std::unique_ptr<StandIn> StartPeer(std::vector<std::string> more) {
    std::vector<std::string> args{"--port", std::to_string(port_), "--program", kHex};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<StandIn>(VARDEK_COSIM_PATH, args, root / "peer.log",
                                     "vardek-cosim connecting");
  }
  std::vector<std::string> HostArgs(std::vector<std::string> more) const {
    std::vector<std::string> args{"--prefix", prefix.string(), "--project", project.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  const int port_ = 20000 + (::getpid() * 13) % 20000;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct ProgramMemory {
  const char* name;
  int useFlash;
  int loads;  // a second download goes over the first one
  // The download's steps; erasing code memory that is not flash takes a command per byte.
  const char* projectOptions;
};
void PrintTo(const ProgramMemory& memory, std::ostream* out) { *out << memory.name; }

class CoSimProgramMemory : public CoSimTest, public testing::WithParamInterface<ProgramMemory> {};

TEST_P(CoSimProgramMemory, DownloadsWithVerifyAndAPassCountedBreakpointStopsAtTheThirdHit) {
  UseFlashSetting(GetParam().useFlash);
  std::filesystem::create_directories(project);
  std::ofstream(project / "vardek-project.opt") << GetParam().projectOptions << "\n";
  std::string script = "connect\n";
  for (int i = 0; i < GetParam().loads; ++i) script += "load\n";
  script += "break done passes 3\ngo\nprint rounds\nstepi\ndisconnect\n";
  const DebuggerRun run = Run(script, CoSimArgs());
  ASSERT_EQ(run.status, 0) << Describe(run);
  EXPECT_EQ(Count(run.out, "Flash Verify Done: 277 bytes verified."),
            static_cast<std::size_t>(GetParam().loads))
      << run.out;
  EXPECT_NE(run.out.find(kStopAtDone), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("rounds = 3 (0x03)"), std::string::npos) << run.out;
  // done() itself runs from its breakpoint: its return leads back into main.
  EXPECT_NE(run.out.find("Stepped to 0x"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<main+"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(BothSettings, CoSimProgramMemory,
                         testing::Values(ProgramMemory{"Flash", 1, 2, "-S3 -B115200 -O1792"},
                                         ProgramMemory{"CodeMemory", 0, 1, "-S3 -B115200 -O1536"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that answers every line late and never finishes a command: the command ends at the
// link's limit of 30 s, not after a thousand exchanges.
TEST_F(CoSimTest, ASlowPeerHoldsACommandNoLongerThanTheCommandLimit) {
  // The opening's reset takes nine value lines; the first command after it meets the fault.
  auto peer = StartPeer({"--fault", "slow,answers=all,delay=1500,after=9"});
  ASSERT_TRUE(peer->started());
  HostProcess host(root, HostArgs(CoSimArgs(false)));
  host.Send("connect\nx data:0x30 1\ndisconnect");
  EXPECT_EQ(host.Finish(Millis(90000)), 0);
  const std::string out = host.Out();
  EXPECT_NE(out.find(kInitOk), std::string::npos) << out;
  EXPECT_NE(out.find("Command READ_IN_DM_BURST not finished by the peer."), std::string::npos)
      << out;
}

// What the debugger process holds, from its /proc status: the peak and the present.
struct Resident {
  long peakKiB = -1;
  long nowKiB = -1;
};
Resident ResidentOf(pid_t pid) {
  Resident resident;
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) resident.peakKiB = std::stol(line.substr(6));
    if (line.rfind("VmRSS:", 0) == 0) resident.nowKiB = std::stol(line.substr(6));
  }
  return resident;
}

struct HostilePeer {
  const char* name;
  std::vector<std::string> peerArgs;
  const char* script;
  const char* lost;  // what the user reads when the peer is given up
};
void PrintTo(const HostilePeer& peer, std::ostream* out) { *out << peer.name; }

class CoSimHostilePeer : public CoSimTest, public testing::WithParamInterface<HostilePeer> {
 protected:
  // The debugger's memory after script, read while it waits for its next command.
  Resident SessionWith(const std::vector<std::string>& peerArgs, const std::string& script,
                       const std::string& awaited) {
    auto peer = StartPeer(peerArgs);
    EXPECT_TRUE(peer->started());
    HostProcess host(root, HostArgs(CoSimArgs(false)));
    host.Send(script);
    EXPECT_TRUE(host.Await(awaited, Millis(30000))) << host.Describe();
    host.Send("disconnect\nprint rounds");
    EXPECT_TRUE(host.Await("(vardek) print rounds", Millis(30000))) << host.Describe();
    const Resident resident = ResidentOf(host.pid());
    EXPECT_EQ(host.Finish(Millis(30000)), 0);
    return resident;
  }
};

// The host is a 32-bit process: a peer's 16 MiB line or 200000 names must not cost it
// more than a little beyond what a session costs anyway, neither at the peak nor afterwards.
TEST_P(CoSimHostilePeer, CostsTheHostLittleMoreMemoryThanAPlainSession) {
  const Resident plain = SessionWith({}, "connect\nx data:0x30 1", "data:0030");
  const Resident hostile = SessionWith(GetParam().peerArgs, GetParam().script, GetParam().lost);
  ASSERT_GT(plain.peakKiB, 0);
  constexpr long kMarginKiB = 8 * 1024;
  EXPECT_LT(hostile.peakKiB, plain.peakKiB + kMarginKiB);
  // A link that lost its peer or never reached it stays with the driver, with the session's cache
  // pages, until the next session starts (the host may hold pointers into them until then): it
  // holds what a session holds at its peak, and no more.
  EXPECT_LT(hostile.nowKiB, plain.peakKiB + kMarginKiB);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, CoSimHostilePeer,
    testing::Values(
        HostilePeer{"SixteenMebibyteAnswer",
                    {"--fault", "long,after=9"},
                    "connect\nx data:0x30 1",
                    "Peer lost (receive): line longer than 65536 bytes"},
        HostilePeer{"TwoHundredThousandNames", {"--many-names", "200000"}, "connect", kInitFailed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardek::e2e
