// Commands per second of SendCommand against the in-process peer over loopback, next to the
// baseline a user would write without any library: the same three value lines per command,
// sent and received with plain blocking socket calls (RawExchange.c), to the same kind of
// peer. Goal: the link reaches at least 0.9 of the baseline, as the median of interleaved
// rounds.
//
// Both sides and their peers run on one processor: on a machine of few processors a
// round's rate otherwise depends on whether the scheduler put the two ends of the loopback
// on one processor or two (on a virtual machine a wake-up across processors costs tens of
// microseconds), and two sides of one round could land differently. On one processor the
// rounds measure what the code costs, which is what the sides differ in.
//
// Also printed: the system calls each side makes per exchange, counted by strace on this
// program run again for one side alone. strace follows only the thread that runs the side
// (the peer's thread is not traced), and a run of 2N commands less a run of N leaves the
// commands alone, without the set-up.
//
//   cosim_command_bench [rounds]            (default 21 rounds of 1000 commands per side)
//   cosim_command_bench --count link|raw N  (one side alone, for the count)
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "LinkProbe.h"
#include "RawExchange.h"
#include "cosim/CCoverDebug.h"
#include "sim/cosim/CoSimPeer.h"
#include "sim/model/TargetModel.h"

extern char** environ;

namespace {

using namespace vardek;

constexpr int kExchangesPerCommand = 3;
constexpr int kCountCommands = 2000;

sim::CoSimOptions PeerOptions(int port) {
  sim::CoSimOptions options;
  options.port = port;
  options.recordLines = false;
  return options;
}

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The link as the host uses it, opened against its own peer.
class LinkSide {
 public:
  LinkSide() : port_(sim::FreeLoopbackPort()), peer_(model_, PeerOptions(port_)) {
    ok_ = link_.Open(port_, 0) == 1;
  }
  ~LinkSide() { link_.Close(); }
  bool ok() const { return ok_; }
  bool Command() {
    return test::LinkProbe::SendCommand(link_, "READ_SFR", 0x81, 0) == 1 &&
           test::LinkProbe::LastDataIn(link_) == 7;
  }

 private:
  int port_;
  sim::TargetModel model_;
  sim::CoSimPeer peer_;
  CCoverDebug link_;
  bool ok_ = false;
};

// What a user would write with the system's sockets alone: the same three lines per command,
// each answered, the finished flag and the value checked.
class RawSide {
 public:
  RawSide() : port_(sim::FreeLoopbackPort()), server_(raw_listen(port_)) {
    peer_ = std::make_unique<sim::CoSimPeer>(model_, PeerOptions(port_));
    ok_ = server_ >= 0 && raw_accept(server_, &lines_) == 0 && raw_put(&lines_, "Hello\n") == 0;
    for (int i = 0; ok_ && i < 3; ++i)
      ok_ = raw_get(&lines_) != nullptr;  // first line, declarations
  }
  ~RawSide() {
    raw_close(lines_.fd);
    raw_close(server_);
    peer_.reset();
  }
  bool ok() const { return ok_; }
  bool Command() {
    // READ_SFR of SP: finished, bp_stopped and datain come back; SP is 7 after reset.
    const char* answer = RoundTrip(" 1 19 0 129 0\n");
    int finished = 0, stopped = 0, datain = 0;
    if (answer == nullptr || std::sscanf(answer, "%d %d %d", &finished, &stopped, &datain) != 3 ||
        finished != 1 || datain != 7)
      return false;
    return RoundTrip(" 0 19 1 129 0\n") != nullptr && RoundTrip(" 0 19 0 129 0\n") != nullptr;
  }

 private:
  const char* RoundTrip(const char* line) {
    if (raw_put(&lines_, line) != 0) return nullptr;
    return raw_get(&lines_);
  }
  int port_;
  sim::TargetModel model_;
  int server_ = -1;
  raw_lines lines_{-1, {}, 0, 0, {}};
  std::unique_ptr<sim::CoSimPeer> peer_;
  bool ok_ = false;
};

struct Round {
  double rate = 0;           // commands per second
  double cpuPerCommand = 0;  // seconds of the side's thread
};

template <typename Side>
Round Run(Side& side, int commands) {
  const double cpuStart = ThreadCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < commands; ++i) {
    if (!side.Command()) return {};
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {commands / seconds, (ThreadCpuSeconds() - cpuStart) / commands};
}

// One side alone, for strace.
int CountRun(const std::string& which, int commands) {
  const auto run = [&](auto& side) { return side.ok() && Run(side, commands).rate > 0 ? 0 : 1; };
  if (which == "link") {
    LinkSide side;
    return run(side);
  }
  RawSide side;
  return run(side);
}

// The calls strace counted in the traced thread of `self --count which commands`; none when
// strace is not there or the run failed.
std::optional<long> TracedCalls(const std::string& self, const std::string& which, int commands) {
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("vardek-cosim-bench-" + std::to_string(::getpid()) + ".strace"))
                              .string();
  std::vector<std::string> args{"strace", "-c",      "-o",  out,
                                self,     "--count", which, std::to_string(commands)};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "strace", nullptr, nullptr, argv.data(), environ) != 0)
    return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::remove(out.c_str());
    return std::nullopt;
  }
  std::ifstream summary(out);
  std::optional<long> calls;
  for (std::string line; std::getline(summary, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    // "% time  seconds  usecs/call  calls  [errors]  total"
    if (words.size() >= 5 && words.back() == "total") calls = std::atol(words[3].c_str());
  }
  std::remove(out.c_str());
  return calls;
}

std::optional<double> CallsPerExchange(const std::string& self, const std::string& which) {
  const auto once = TracedCalls(self, which, kCountCommands);
  const auto twice = TracedCalls(self, which, 2 * kCountCommands);
  if (!once || !twice) return std::nullopt;
  return static_cast<double>(*twice - *once) / (kCountCommands * kExchangesPerCommand);
}

std::string SelfPath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// Keeps this thread, and every thread it starts from now on, on the processor it runs on.
bool StayOnThisProcessor() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--count") return CountRun(argv[2], std::atoi(argv[3]));
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  constexpr int kCommands = 1000;
  if (!StayOnThisProcessor()) std::printf("(not kept on one processor: the rounds may scatter)\n");
  LinkSide link;
  RawSide raw;
  if (!link.ok() || !raw.ok()) {
    std::fprintf(stderr,
                 "co-simulation bench: could not connect (libSocketUtil.so beside the program?)\n");
    return 1;
  }
  Run(link, 200);
  Run(raw, 200);
  // Loopback wake-ups drift with what else the machine does: short rounds of both sides in
  // turn, the first side changing every round, and the median round counts.
  std::vector<double> linkRates, rawRates, ratios, linkCpu, rawCpu;
  for (int round = 0; round < rounds; ++round) {
    const bool linkFirst = round % 2 == 0;
    const Round first = linkFirst ? Run(link, kCommands) : Run(raw, kCommands);
    const Round second = linkFirst ? Run(raw, kCommands) : Run(link, kCommands);
    const Round& l = linkFirst ? first : second;
    const Round& r = linkFirst ? second : first;
    if (l.rate == 0 || r.rate == 0) {
      std::fprintf(stderr, "a command failed in round %d\n", round);
      return 1;
    }
    linkRates.push_back(l.rate);
    rawRates.push_back(r.rate);
    ratios.push_back(l.rate / r.rate);
    linkCpu.push_back(l.cpuPerCommand * 1e6);
    rawCpu.push_back(r.cpuPerCommand * 1e6);
  }
  const bench::Spread l = bench::SpreadOf(linkRates), b = bench::SpreadOf(rawRates);
  const bench::Spread lc = bench::SpreadOf(linkCpu), bc = bench::SpreadOf(rawCpu);
  std::printf(
      "SendCommand through the link: %.0f commands/s (10-90 %%: %.0f-%.0f), %.1f us CPU per "
      "command\n",
      l.median, l.low, l.high, lc.median);
  std::printf(
      "raw exchange, plain sockets:  %.0f commands/s (10-90 %%: %.0f-%.0f), %.1f us CPU per "
      "command\n",
      b.median, b.low, b.high, bc.median);
  const std::string self = SelfPath();
  const auto linkCalls = CallsPerExchange(self, "link");
  const auto rawCalls = CallsPerExchange(self, "raw");
  if (linkCalls && rawCalls) {
    std::printf(
        "system calls per exchange (strace -c of the side's thread, %d commands): link %.2f, raw "
        "%.2f\n",
        kCountCommands, *linkCalls, *rawCalls);
  } else {
    std::printf("system calls per exchange: not counted (strace missing or not allowed)\n");
  }
  const bench::Spread r = bench::SpreadOf(ratios);
  std::printf(
      "ratio (median of %d interleaved rounds of %d commands): %.3f (10-90 %%: %.3f-%.3f), goal >= "
      "0.9\n",
      rounds, kCommands, r.median, r.low, r.high);
  bench::ReportRow("co-simulation command", "raw socket exchange", r, bench::GoalKind::AtLeast,
                   0.9);
  return 0;
}
