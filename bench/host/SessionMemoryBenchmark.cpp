// Resident memory of a host process during a session: the 5 V deliverable loaded, a session
// started against the emulator stand-in (the cache pages created), memory read and written.
// Beside it, in the same rounds, the baseline a user would write for the same pages: one
// zero-filled std::vector of data bytes and one of attribute words per page, the attributes set.
// Each measurement runs in a fresh process of its own, so that nothing of the other counts.
// Goal: the session stays under 16 MB resident in all.
//
//   host_session_memory_bench [rounds]   (default 5)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"

extern char** environ;

namespace {

using namespace vardek;

constexpr int kPort = 8;
constexpr std::size_t kPageEntries = 65540;
constexpr double kGoalMiB = 16.0;

// VmRSS and VmHWM of this process in KiB.
struct Resident {
  long rss = 0;
  long peak = 0;
};

Resident ReadResident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> r.rss;
    if (key == "VmHWM:") status >> r.peak;
    status.ignore(1 << 12, '\n');
  }
  return r;
}

// The pages a session creates: internal RAM, external RAM page 0, code bank 0 and 64 banks.
constexpr int kSessionPages = 67;

int BaselineChild() {
  const Resident before = ReadResident();
  struct Page {
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(kPageEntries);
    std::vector<std::uint16_t> attributes = std::vector<std::uint16_t>(kPageEntries);
  };
  std::vector<Page> pages(kSessionPages);
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (std::size_t e = 0; e < 0x10000; ++e) pages[p].attributes[e] |= p < 2 ? 6 : 3;
  const Resident after = ReadResident();
  std::printf("%ld %ld %ld\n", before.rss, after.rss, after.peak);
  return 0;
}

int DriverChild(const char* project) {
  const Resident before = ReadResident();
  std::string error;
  auto driver = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, false, &error);
  if (!driver) {
    std::fprintf(stderr, "cannot load the deliverable: %s\n", error.c_str());
    return 1;
  }
  hoststub::HostStandIn host(*driver);
  host.SetUp(project, "-O7");
  if (host.StartSession() != 0) {
    std::fprintf(stderr, "no session\n");
    return 1;
  }
  // A session at work: code, external and internal RAM through the cache.
  std::vector<std::uint8_t> buffer(1024, 0x5A);
  for (std::uint32_t address : {0xFF000000U, 0x01000000U, 0xF3000000U}) {
    AddressRecord record{address, 0};
    driver->AG_MemAcc(2, buffer.data(), &record, address == 0xF3000000U ? 256 : 1024);
    driver->AG_MemAcc(1, buffer.data(), &record, address == 0xF3000000U ? 256 : 1024);
  }
  RegisterValue value{};
  driver->AG_RegAcc(1, 0x500, &value);
  const Resident during = ReadResident();
  host.EndSession();
  std::printf("%ld %ld %ld\n", before.rss, during.rss, during.peak);
  return 0;
}

// Runs this program again in the given mode and reads its one line of numbers.
bool RunChild(const char* self, const std::vector<std::string>& args, long out[3]) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv{const_cast<char*>(self)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(pipeFds[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return false;
  return std::sscanf(text.c_str(), "%ld %ld %ld", &out[0], &out[1], &out[2]) == 3;
}

double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

struct Series {
  std::vector<long> values;
  void Print(const char* name) {
    std::sort(values.begin(), values.end());
    std::printf("%-34s median %7.2f MiB   spread %6.2f .. %6.2f MiB\n", name,
                MiB(values[values.size() / 2]), MiB(values.front()), MiB(values.back()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--baseline-child") return BaselineChild();
  if (argc >= 3 && std::string(argv[1]) == "--driver-child") return DriverChild(argv[2]);
  const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;

  test::TempPrefix prefix;  // the children inherit it through VARDEK_PREFIX
  prefix.WriteIni("[Settings]\r\nComPort=" + std::to_string(kPort) + "\r\n");
  sim::TargetModel model;
  sim::EmulatorOptions options;
  options.prefix = prefix.root();
  options.comPort = kPort;
  options.recordRequests = false;
  sim::EmulatorStandIn emulator(model, options);

  const std::string self = "/proc/self/exe";
  char path[4096];
  const ssize_t n = ::readlink(self.c_str(), path, sizeof path - 1);
  if (n <= 0) return 1;
  path[n] = '\0';

  Series driverStart, driverSession, driverPeak, baseStart, baseAfter, basePeak;
  std::printf("round  driver: before  session  (KiB)   baseline: before  after  (KiB)\n");
  for (int round = 0; round < rounds; ++round) {
    long d[3], b[3];
    if (!RunChild(path, {"--driver-child", prefix.project().string()}, d) ||
        !RunChild(path, {"--baseline-child"}, b)) {
      std::fprintf(stderr, "a measurement failed in round %d\n", round);
      return 1;
    }
    std::printf("%5d  %14ld  %7ld           %16ld  %5ld\n", round, d[0], d[1], b[0], b[1]);
    driverStart.values.push_back(d[0]);
    driverSession.values.push_back(d[1]);
    driverPeak.values.push_back(d[2]);
    baseStart.values.push_back(b[0]);
    baseAfter.values.push_back(b[1]);
    basePeak.values.push_back(b[2]);
  }
  driverStart.Print("driver process before loading");
  driverSession.Print("driver process during a session");
  driverPeak.Print("driver process peak");
  baseStart.Print("baseline process before");
  baseAfter.Print("baseline process with its pages");
  basePeak.Print("baseline process peak");
  std::sort(driverSession.values.begin(), driverSession.values.end());
  const double median = MiB(driverSession.values[driverSession.values.size() / 2]);
  std::printf("goal: session under %.0f MiB resident: %s (%.2f MiB)\n", kGoalMiB,
              median < kGoalMiB ? "met" : "NOT met", median);
  std::vector<double> session, plain;
  for (const long kib : driverSession.values) session.push_back(MiB(kib));
  for (const long kib : baseAfter.values) plain.push_back(MiB(kib));
  char baseline[64];
  std::snprintf(baseline, sizeof baseline, "limit; plain page vectors %.1f MiB",
                bench::SpreadOf(plain).median);
  bench::ReportRow("session resident memory, MiB", baseline, bench::SpreadOf(session),
                   bench::GoalKind::AtMost, kGoalMiB, "%.1f");
  return 0;
}
