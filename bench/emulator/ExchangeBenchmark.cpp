// Exchanges per second of a one-byte SFR read through the emulator link, next to two
// baselines that move the same bytes over the same kind of pseudo-terminal without any
// driver code: one reads the answer one byte per system call, the other, as a user would
// write it, reads whatever the line holds in one call. The goal: the driver reaches at
// least 0.9 of the better baseline, as the median of interleaved rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "BenchReport.h"
#include "emulator/CHardDebug.h"
#include "emulator/ConnectAddress.h"
#include "emulator/EmulatorCommands.h"
#include "emulator/FrameProtocol.h"
#include "sim/emu/EmulatorStandIn.h"
#include "sim/model/TargetModel.h"

namespace {

using namespace vardek;

constexpr int kDriverPort = 3;
constexpr int kBaselinePort = 4;
constexpr int kAnswerBytes = 13;  // head, one data byte, two status bytes, CRC

// A private prefix with one emulator stand-in on COM3 for the driver and one on COM4 for the
// baseline.
class Bench {
 public:
  Bench() {
    char pattern[] = "/tmp/vardek-bench-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("VARDEK_PREFIX", root_.c_str(), 1);
    for (int port : {kDriverPort, kBaselinePort}) {
      sim::EmulatorOptions options;
      options.prefix = root_;
      options.comPort = port;
      options.recordRequests = false;
      emulators_.emplace_back(
          std::make_unique<sim::EmulatorStandIn>(models_[emulators_.size()], options));
    }
  }
  ~Bench() {
    emulators_.clear();
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path baselineLink() const { return emulators_[1]->LinkPath(); }

 private:
  std::filesystem::path root_;
  sim::TargetModel models_[2];
  std::vector<std::unique_ptr<sim::EmulatorStandIn>> emulators_;
};

// The driver's side: the emulator link connected to COM3.
class DriverSide {
 public:
  DriverSide() : link_(kConnectAddress5V) { ok_ = link_.Open(kDriverPort, 115200) != 0; }
  ~DriverSide() { link_.Close(); }
  bool ok() const { return ok_; }
  bool Exchange() {
    int length = 1;
    int result = 0;
    std::uint8_t value = 0;
    const bool done = link_.ExecCommand(CMD_READ_SFR, 0x81, length, &value, result) != 0;
    benchmark::DoNotOptimize(value);
    return done;
  }

 private:
  CHardDebug link_;
  bool ok_ = false;
};

// A baseline: the same request bytes written, the same answer read one byte per call, or
// as much of it as the line holds per call.
class BaselineSide {
 public:
  enum class Reads { OneByte, WhatIsThere };

  BaselineSide(const std::filesystem::path& link, Reads reads)
      : fd_(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
        request_(*BuildRequest(CMD_READ_SFR, 0x81, 1, nullptr)),
        reads_(reads) {
    termios line{};
    ::tcgetattr(fd_, &line);
    ::cfmakeraw(&line);
    line.c_cc[VMIN] = 1;
    ::tcsetattr(fd_, TCSANOW, &line);
  }
  ~BaselineSide() { ::close(fd_); }
  bool ok() const { return fd_ >= 0; }
  bool Exchange() {
    if (::write(fd_, request_.bytes.data(), static_cast<size_t>(request_.size)) != request_.size)
      return false;
    std::uint8_t answer[kAnswerBytes];
    if (reads_ == Reads::WhatIsThere) {
      if (!ReadAll(answer, kAnswerBytes)) return false;
    } else {
      for (std::uint8_t& byte : answer) {
        if (!ReadOneByte(byte)) return false;
      }
    }
    benchmark::DoNotOptimize(answer);
    return true;
  }

 private:
  bool ReadAll(std::uint8_t* bytes, std::size_t count) const {
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::read(fd_, bytes + got, count - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) return false;
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 3000) <= 0) return false;
    }
    return true;
  }
  bool ReadOneByte(std::uint8_t& byte) const {
    for (;;) {
      const ssize_t got = ::read(fd_, &byte, 1);
      if (got == 1) return true;
      if (got == 0) return false;
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 3000) <= 0) return false;
    }
  }
  int fd_;
  RequestFrame request_;
  Reads reads_;
};

template <typename Side>
void Exchanges(benchmark::State& state, Side& side) {
  if (!side.ok()) return state.SkipWithError("no emulator");
  for (auto _ : state) {
    if (!side.Exchange()) return state.SkipWithError("exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void DriverExchange(benchmark::State& state) {
  Bench bench;
  DriverSide driver;
  Exchanges(state, driver);
}

void RawPtyBaseline(benchmark::State& state) {
  Bench bench;
  BaselineSide baseline(bench.baselineLink(), BaselineSide::Reads::OneByte);
  Exchanges(state, baseline);
}

void BulkReadBaseline(benchmark::State& state) {
  Bench bench;
  BaselineSide baseline(bench.baselineLink(), BaselineSide::Reads::WhatIsThere);
  Exchanges(state, baseline);
}

BENCHMARK(DriverExchange)->UseRealTime()->MinTime(1.0);
BENCHMARK(RawPtyBaseline)->UseRealTime()->MinTime(1.0);
BENCHMARK(BulkReadBaseline)->UseRealTime()->MinTime(1.0);

// Wake-up latencies on a pseudo-terminal drift with what else the machine does, so the
// ratio is taken from short rounds of all sides in turn, and the median round counts.
template <typename Side>
double Rate(Side& side, int exchanges) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < exchanges; ++i) {
    if (!side.Exchange()) return 0;
  }
  return exchanges /
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The spread: the lower and the upper quartile.
std::pair<double, double> Quartiles(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 4], values[values.size() * 3 / 4]};
}

void PrintInterleavedRatio(int kRounds) {
  // Many short rounds: on a shared machine the load changes within seconds, and a round
  // should see the same load on all three sides.
  constexpr int kExchanges = 300;
  constexpr double kGoal = 0.9;
  Bench bench;
  DriverSide driver;
  BaselineSide byteReads(bench.baselineLink(), BaselineSide::Reads::OneByte);
  BaselineSide bulkReads(bench.baselineLink(), BaselineSide::Reads::WhatIsThere);
  if (!driver.ok() || !byteReads.ok() || !bulkReads.ok()) return;
  std::vector<double> driverRates;
  std::vector<double> byteRates;
  std::vector<double> bulkRates;
  std::vector<double> ratios;  // driver against the better baseline of the same round
  for (int round = 0; round < kRounds; ++round) {
    // The order turns every round, so that no side always runs first.
    double driverRate = 0;
    double byteRate = 0;
    double bulkRate = 0;
    for (int turn = 0; turn < 3; ++turn) {
      switch ((round + turn) % 3) {
        case 0: driverRate = Rate(driver, kExchanges); break;
        case 1: byteRate = Rate(byteReads, kExchanges); break;
        default: bulkRate = Rate(bulkReads, kExchanges); break;
      }
    }
    driverRates.push_back(driverRate);
    byteRates.push_back(byteRate);
    bulkRates.push_back(bulkRate);
    const double better = std::max(byteRates.back(), bulkRates.back());
    ratios.push_back(better > 0 ? driverRates.back() / better : 0);
  }
  const auto [low, high] = Quartiles(ratios);
  std::printf(
      "\ninterleaved rounds (median of %d, %d exchanges each): driver %.0f/s, one-byte-read "
      "baseline %.0f/s, read-what-is-there baseline %.0f/s\n"
      "driver / better baseline: median %.3f, quartiles %.3f..%.3f (goal >= %.1f): %s\n",
      kRounds, kExchanges, Median(driverRates), Median(byteRates), Median(bulkRates),
      Median(ratios), low, high, kGoal, Median(ratios) >= kGoal ? "met" : "NOT met");
  bench::ReportRow("emulator exchange (1-byte SFR read)", "raw pty exchange, the better of two",
                   bench::SpreadOf(ratios), bench::GoalKind::AtLeast, kGoal);
}

}  // namespace

// emulator_exchange_bench [benchmark flags] [rounds]   (rounds of the interleaved ratio, default
// 61)
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 61;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintInterleavedRatio(rounds);
}
