// Soak: the 5 V deliverable in this process, driven through the host stand-in for an hour (by
// default) of sessions against vardek-emu and vardek-cosim processes: downloads, runs, stops,
// steps and memory traffic, with stand-in faults injected at random. Resident memory (VmRSS)
// and open descriptors are printed at the start, periodically and at the end; the end says
// whether they grew since the warm-up. It stops by itself.
//
//   vardek_soak_bench [--minutes N] [--seconds N] [--seed S] [--report SECONDS]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "formats/IntelHex.h"

extern char** environ;

namespace {

using namespace vardek;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kComPort = 3;
// These three tags are ORed onto addresses to choose the space: code for the run-until address,
// data for internal RAM reads, xdata for the external RAM writes and reads.
constexpr std::uint32_t kCodeTag = 0xFF000000;
constexpr std::uint32_t kDataTag = 0xF0000000;
constexpr std::uint32_t kXdataTag = 0x01000000;
constexpr std::uint32_t kDone = 0x007A;  // done() of compute.ihx
// How long a go may run before GoWatch stops it.
constexpr auto kGoLimit = std::chrono::milliseconds(1500);
constexpr auto kStandInStart = std::chrono::seconds(10);

struct Options {
  double seconds = 3600;
  std::uint64_t seed = 0;
  double reportSeconds = 60;
};

// Every option takes a value, so a trailing lone option or an unknown one gives nullopt and the
// usage text; a non-number reads as 0 through atof and is then rejected by the positivity check.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  options.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const char* value = argv[++i];
    if (arg == "--minutes")
      options.seconds = std::atof(value) * 60;
    else if (arg == "--seconds")
      options.seconds = std::atof(value);
    else if (arg == "--seed")
      options.seed = std::strtoull(value, nullptr, 0);
    else if (arg == "--report")
      options.reportSeconds = std::atof(value);
    else
      return std::nullopt;
  }
  if (options.seconds <= 0 || options.reportSeconds <= 0) return std::nullopt;
  return options;
}

// Reads /proc/self/status one token at a time, skipping the rest of each line that is not VmRSS;
// gives -1 when the field is missing or the file cannot be read.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the listing's own descriptor
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stand-in process with its output in a log; ended with SIGTERM, then SIGKILL.
class StandInProcess {
 public:
  // Standard input comes from /dev/null and both output streams go to a truncated log; the
  // constructor then waits until the ready text appears in that log, for at most kStandInStart.
  StandInProcess(const std::string& program, std::vector<std::string> args, const fs::path& log,
                 const std::string& ready)
      : log_(log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn, not posix_spawnp, so program must be a path, not a name looked up in PATH; a
    // failed spawn leaves started() false.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = Clock::now() + kStandInStart;
    // The whole log is read again every 10 ms until the ready text shows up.
    while (pid_ > 0 && ReadText(log_).find(ready) == std::string::npos) {
      // A nonzero waitpid means the child has already ended or cannot be waited for; either way it
      // is stopped, so started() turns false.
      if (Clock::now() > deadline || ::waitpid(pid_, nullptr, WNOHANG) != 0) {
        Stop();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~StandInProcess() { Stop(); }
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;
  bool started() const { return pid_ > 0; }
  // SIGTERM first, then up to 200 polls 10 ms apart (2 s); only a child that still exists and has
  // not been reaped by those polls gets SIGKILL and a blocking wait.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::kill(pid_, 0) == 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

// Stops a go that has not ended by itself within its limit, as the user would.
class GoWatch {
 public:
  // The watcher thread waits up to kGoLimit for the destructor to set done_; if that does not
  // happen, it stops the go from outside the blocked call and sets stopped, which is atomic
  // because Run reads it on another thread.
  explicit GoWatch(hoststub::DriverExports& driver)
      : thread_([this, &driver] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, kGoLimit, [this] { return done_; })) {
            // Released before calling the driver, so the destructor can take the mutex while the
            // stop call is still running.
            lock.unlock();
            driver.AG_GoStep(1, 0, nullptr);
            stopped = true;
          }
        }) {}
  // done_ is set under the lock before notifying, so a watcher that has not started waiting yet
  // still sees it; the join keeps the thread from outliving the driver reference.
  ~GoWatch() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  std::atomic<bool> stopped{false};

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// Running totals for the whole soak, printed by every Report.
struct Counts {
  long sessions = 0, failedStarts = 0, downloads = 0, failedDownloads = 0, runs = 0, stops = 0;
  long steps = 0, reads = 0, writes = 0, faulted = 0, lost = 0, mismatches = 0;
};

class Soak {
 public:
  Soak(const Options& options, const fs::path& root)
      : rng_(options.seed), root_(root), prefix_(root / "prefix"), project_(root / "project") {
    fs::create_directories(prefix_ / "drive_c/Tavmor");
    fs::create_directories(project_);
    ::setenv("VARDEK_PREFIX", prefix_.c_str(), 1);
    const auto read = formats::ReadIntelHexFile(VARDEK_SOAK_PROGRAM);
    // If the program cannot be read, segments_ stays empty and only the final zero-length block is
    // offered for download.
    if (const auto* image = std::get_if<formats::HexImage>(&read)) segments_ = image->segments;
    std::uint32_t total = 0;
    for (const auto& segment : segments_) total += static_cast<std::uint32_t>(segment.bytes.size());
    // Each block points into segments_ and carries the total byte count, so segments_ must not
    // change after this.
    for (const auto& segment : segments_)
      blocks_.push_back({segment.start, static_cast<std::uint32_t>(segment.bytes.size()),
                         segment.bytes.data(), total});
    blocks_.push_back({0, 0, nullptr, total});
  }

  // Has to succeed before Iteration is called, since every session goes through host_, which is
  // built over the loaded driver.
  bool Load() {
    std::string error;
    driver_ = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, false, &error);
    if (!driver_) {
      std::fprintf(stderr, "cannot load the deliverable: %s\n", error.c_str());
      return false;
    }
    host_ = std::make_unique<hoststub::HostStandIn>(*driver_);
    host_->SetRecording(false);  // an hour of records would be the host's growth, not ours
    // Program and verify without the erase and its 3 s: more sessions in the hour.
    host_->SetUp(project_.string(), "-S3 -B115200 -O1536");
    return true;
  }

  // One session in four runs against the co-simulation peer and the rest against the emulator; one
  // in three gets a fault. The port comes from the process id, giving 20000 to 39999.
  void Iteration() {
    const bool cosim = Pick(4) == 0;
    const std::string fault = Pick(3) == 0 ? (cosim ? PeerFault() : EmulatorFault()) : "";
    if (!fault.empty()) ++counts.faulted;
    const int port = 20000 + static_cast<int>(::getpid() % 20000);
    std::vector<std::string> args;
    std::unique_ptr<StandInProcess> standIn;
    if (cosim) {
      WriteIni("[Settings]\r\nDebugType=1\r\nComPort=" + std::to_string(port) +
               "\r\nbUseFlash=0\r\n");
      args = {"--port", std::to_string(port), "--program", VARDEK_SOAK_PROGRAM};
      // The peer takes the fault as a separate argument, while the emulator below takes it as
      // --fault=.
      if (!fault.empty()) args.insert(args.end(), {"--fault", fault});
      standIn = std::make_unique<StandInProcess>(VARDEK_COSIM, args, root_ / "peer.log",
                                                 "vardek-cosim connecting");
    } else {
      WriteIni("[Settings]\r\nDebugType=0\r\nComPort=3\r\nbUseFlash=1\r\n");
      args = {"--prefix",  prefix_.string(),   "--port", std::to_string(kComPort),
              "--program", VARDEK_SOAK_PROGRAM};
      if (!fault.empty()) args.push_back("--fault=" + fault);
      standIn =
          std::make_unique<StandInProcess>(VARDEK_EMU, args, root_ / "emu.log", "vardek-emu ready");
    }
    if (!standIn->started()) {
      std::fprintf(stderr, "a stand-in did not start: %s\n", fault.c_str());
      return;
    }
    ++counts.sessions;
    if (host_->StartSession() != 0) {
      ++counts.failedStarts;
      host_->EndSession();
      return;
    }
    // Between one and six actions, each chosen from four with equal chance.
    const int steps = 1 + Pick(6);
    for (int step = 0; step < steps; ++step) {
      switch (Pick(4)) {
        case 0: Download(cosim); break;
        case 1: Run(); break;
        case 2: Step(); break;
        default: MemoryTraffic(); break;
      }
    }
    host_->EndSession();
    standIn->Stop();
  }

  Counts counts;

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  // Builds "kind,answers=N,command=C" with N from 1 to 3, for example
  // "silence,answers=2,command=21".
  std::string EmulatorFault() {
    static const char* const kinds[] = {
        "bad-crc",        "missing-start",   "oversized-length", "not-done", "damaged-start",
        "damaged-length", "circuit-failure", "truncated",        "silence",  "hang-up"};
    static const int commands[] = {11, 13, 14, 15, 16, 8, 9, 7, 21, 33, 20, 10};
    return std::string(kinds[Pick(10)]) + ",answers=" + std::to_string(1 + Pick(3)) +
           ",command=" + std::to_string(commands[Pick(12)]);
  }
  std::string PeerFault() {
    // Cases 2 and 3 both give short, so short comes up two times in ten and drop five times in ten
    // (cases 5 to 9).
    switch (Pick(10)) {
      case 0: return "slow,answers=50,delay=1,after=" + std::to_string(Pick(400));
      case 1:
        return "empty,answers=" + std::to_string(1 + Pick(5)) +
               ",after=" + std::to_string(Pick(400));
      case 2:
      case 3: return "short,answers=all";
      case 4: return "silence,after=" + std::to_string(Pick(2000));  // costs the line wait (30 s)
      default: return "drop,after=" + std::to_string(Pick(2000));
    }
  }

  // Truncated each time, so only the current session's settings are in the file.
  void WriteIni(const std::string& text) {
    std::ofstream(prefix_ / "drive_c/Tavmor/Vardek.ini", std::ios::binary | std::ios::trunc)
        << text;
  }

  void Download(bool cosim) {
    if (cosim) return MemoryTraffic();  // byte by byte over the peer: too slow for a soak round
    ++counts.downloads;
    host_->SetDownloadBlocks(blocks_);
    // Only a nonzero Init result counts as a failed download.
    if (host_->Init(0x314) != 0) ++counts.failedDownloads;
  }

  // Picks one of two go modes and, half the time, a run-until address at kDone in code memory; the
  // watch stops any go that outlasts kGoLimit, and that stop is counted.
  void Run() {
    ++counts.runs;
    std::uint32_t till = kCodeTag | kDone;
    GoWatch watch(host_->driver());
    host_->driver().AG_GoStep(Pick(2) == 0 ? 3 : 4, 0, Pick(2) == 0 ? &till : nullptr);
    if (watch.stopped) ++counts.stops;
  }

  void Step() {
    ++counts.steps;
    // Steps a count from 1 to 5.
    host_->driver().AG_GoStep(2, static_cast<std::uint32_t>(1 + Pick(5)), nullptr);
  }

  // Writes 32 random bytes to external RAM at 0x100 to 0x10FF, reads them back and compares, then
  // makes eight 16-byte reads of internal RAM starting below 0x70, so the highest address read is
  // 0x6F + 15 = 0x7E.
  void MemoryTraffic() {
    std::uint8_t pattern[32];
    for (auto& byte : pattern) byte = static_cast<std::uint8_t>(rng_());
    AddressRecord record{kXdataTag | (0x100u + static_cast<std::uint32_t>(Pick(0x1000))), 0};
    const std::uint32_t where = record.address;
    ++counts.writes;
    // Any failed access ends the round early, with no mismatch counted.
    if (host_->driver().AG_MemAcc(2, pattern, &record, sizeof pattern) != 0) return;
    std::uint8_t back[32] = {};
    // The write gets the record by pointer, so the read rebuilds it from the saved address instead
    // of reusing it.
    record = {where, 0};
    ++counts.reads;
    if (host_->driver().AG_MemAcc(1, back, &record, sizeof back) != 0) return;
    if (std::memcmp(back, pattern, sizeof back) != 0) ++counts.mismatches;
    for (int i = 0; i < 8; ++i) {
      std::uint8_t data[16];
      record = {kDataTag | static_cast<std::uint32_t>(Pick(0x70)), 0};
      ++counts.reads;
      if (host_->driver().AG_MemAcc(1, data, &record, sizeof data) != 0) return;
    }
  }

  std::mt19937_64 rng_;
  fs::path root_, prefix_, project_;
  std::vector<formats::HexSegment> segments_;
  std::vector<DownloadBlock> blocks_;
  std::unique_ptr<hoststub::DriverLibrary> driver_;
  std::unique_ptr<hoststub::HostStandIn> host_;
};

// Samples resident memory and descriptors at each call, so every line shows the state at that
// moment.
void Report(const char* when, double seconds, long iterations, const Counts& c) {
  std::printf(
      "%-8s %7.0f s %6ld it  sessions %ld (%ld failed)  downloads %ld (%ld failed)  "
      "runs %ld (%ld stopped)  steps %ld  reads %ld  writes %ld  faults %ld  "
      "VmRSS %ld KiB  fds %d\n",
      when, seconds, iterations, c.sessions, c.failedStarts, c.downloads, c.failedDownloads, c.runs,
      c.stops, c.steps, c.reads, c.writes, c.faulted, ResidentKiB(), OpenDescriptors());
  std::fflush(stdout);
}

}  // namespace

// Exits with 2 on bad arguments, 1 when the work folder or the driver cannot be set up, and
// otherwise 1 only when memory or descriptors grew after the warm-up.
int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: vardek_soak_bench [--minutes N] [--seconds N] [--seed S] "
                 "[--report SECONDS]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::string pattern = (fs::temp_directory_path() / "vardek-soak-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, which is why the buffer is a modifiable string.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  std::printf("soak: %.0f s, seed %llu, report every %.0f s, work folder %s\n", options->seconds,
              static_cast<unsigned long long>(options->seed), options->reportSeconds, root.c_str());
  const long startRss = ResidentKiB();
  const int startFds = OpenDescriptors();
  Report("start", 0, 0, {});
  int status = 0;
  {
    // The soak lives in an inner scope so that its driver and host are gone before the work folder
    // is removed.
    Soak soak(*options, root);
    if (!soak.Load()) return 1;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(options->seconds);
    auto nextReport = start + std::chrono::duration<double>(options->reportSeconds);
    long iterations = 0;
    long warmRss = -1;
    int warmFds = -1;
    while (Clock::now() < end) {
      soak.Iteration();
      ++iterations;
      if (iterations == 10) {  // libraries loaded, pages created, first runs done
        warmRss = ResidentKiB();
        warmFds = OpenDescriptors();
        Report("warm", std::chrono::duration<double>(Clock::now() - start).count(), iterations,
               soak.counts);
      }
      if (Clock::now() >= nextReport) {
        Report("now", std::chrono::duration<double>(Clock::now() - start).count(), iterations,
               soak.counts);
        // Adds one interval at a time, so after an iteration that overshoots several intervals,
        // the following iterations each report until nextReport catches up.
        nextReport += std::chrono::duration<double>(options->reportSeconds);
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Report("end", seconds, iterations, soak.counts);
    const long endRss = ResidentKiB();
    const int endFds = OpenDescriptors();
    // Fewer than ten iterations means no warm-up sample was taken, so the start values are
    // compared instead.
    if (warmRss < 0) {
      warmRss = startRss;
      warmFds = startFds;
    }
    std::printf(
        "memory: start %ld KiB, after warm-up %ld KiB, end %ld KiB: %s (%+ld KiB since the "
        "warm-up)\n",
        startRss, warmRss, endRss, endRss > warmRss + 1024 ? "GREW" : "did not grow",
        endRss - warmRss);
    // Descriptors get no allowance: one more than after the warm-up counts as growth.
    std::printf("descriptors: start %d, after warm-up %d, end %d: %s\n", startFds, warmFds, endFds,
                endFds > warmFds ? "GREW" : "did not grow");
    std::printf("memory mismatches after a write: %ld\n", soak.counts.mismatches);
    // The length in the row labels is cut to whole seconds.
    const std::string length = std::to_string(static_cast<long>(seconds)) + " s";
    const auto one = [](double value) { return bench::Spread{value, value, value}; };
    bench::ReportRow("soak " + length + ": resident memory growth, KiB", "after the warm-up",
                     one(static_cast<double>(endRss - warmRss)), bench::GoalKind::AtMost, 1024,
                     "%.0f");
    bench::ReportRow("soak " + length + ": open descriptors growth", "after the warm-up",
                     one(endFds - warmFds), bench::GoalKind::AtMost, 0, "%.0f");
    status = endRss > warmRss + 1024 || endFds > warmFds ? 1 : 0;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return status;
}
