// Exchanges per second of a one-byte SFR read through the emulator link, next to a baseline
// that moves the same bytes over the same kind of pseudo-terminal, one-byte reads and all,
// without any driver code. The goal: the driver reaches at least 0.8 of the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "emulator/CHardDebug.h"
#include "emulator/ConnectAddress.h"
#include "emulator/EmulatorCommands.h"
#include "emulator/FrameProtocol.h"
#include "sim/emu/EmulatorStandIn.h"
#include "sim/model/TargetModel.h"

namespace {

using namespace vardek;

constexpr int kPort = 3;
constexpr int kAnswerBytes = 13;  // head, one data byte, two status bytes, CRC

// A private prefix with the stand-in on COM3.
class Bench {
 public:
  Bench() {
    char pattern[] = "/tmp/vardek-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("VARDEK_PREFIX", root_.c_str(), 1);
    sim::EmulatorOptions options;
    options.prefix = root_;
    options.comPort = kPort;
    options.recordRequests = false;
    emulator_.emplace(model_, options);
  }
  ~Bench() {
    emulator_.reset();
    std::filesystem::remove_all(root_);
  }
  const std::filesystem::path& link() const { return emulator_->linkPath(); }

 private:
  std::filesystem::path root_;
  sim::TargetModel model_;
  std::optional<sim::EmulatorStandIn> emulator_;
};

void DriverExchange(benchmark::State& state) {
  Bench bench;
  CHardDebug link(kConnectAddress5V);
  if (link.Open(kPort, 115200) == 0) {
    state.SkipWithError("no emulator");
    return;
  }
  std::uint8_t value = 0;
  for (auto _ : state) {
    int length = 1;
    int result = 0;
    if (link.ExecCommand(CMD_READ_SFR, 0x81, length, &value, result) == 0) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  link.Close();
}

bool ReadOneByte(int fd, std::uint8_t& byte) {
  for (;;) {
    const ssize_t got = ::read(fd, &byte, 1);
    if (got == 1) return true;
    if (got == 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 3000) <= 0) return false;
  }
}

void RawPtyBaseline(benchmark::State& state) {
  Bench bench;
  const int fd = ::open(bench.link().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios line{};
  ::tcgetattr(fd, &line);
  ::cfmakeraw(&line);
  line.c_cc[VMIN] = 1;
  ::tcsetattr(fd, TCSANOW, &line);
  const auto request = BuildRequest(CMD_READ_SFR, 0x81, 1, nullptr);
  std::uint8_t answer[kAnswerBytes];
  for (auto _ : state) {
    if (::write(fd, request->bytes.data(), static_cast<size_t>(request->size)) != request->size) {
      state.SkipWithError("write failed");
      break;
    }
    for (std::uint8_t& byte : answer) {
      if (!ReadOneByte(fd, byte)) state.SkipWithError("no answer");
    }
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}

BENCHMARK(DriverExchange)->UseRealTime()->MinTime(1.0);
BENCHMARK(RawPtyBaseline)->UseRealTime()->MinTime(1.0);

// Prints the ratio of the two rates after the usual report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto items = run.counters.find("items_per_second");
      if (items != run.counters.end()) rates_[run.benchmark_name()] = items->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double driver = rates_["DriverExchange/min_time:1.000/real_time"];
    const double baseline = rates_["RawPtyBaseline/min_time:1.000/real_time"];
    if (driver > 0 && baseline > 0)
      std::printf("\nexchanges per second: driver %.0f, baseline %.0f, ratio %.3f (goal >= 0.8)\n",
                  driver, baseline, driver / baseline);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
