// Stop latency: from the moment the target halts at a breakpoint in the emulator stand-in to
// the moment AG_GoStep (go) returns to the host, through the 5 V deliverable, the line paced
// both ways at 115200 and at 921600 bit/s. Each stop is set against the wire time of the
// exchanges that the stop needs, every frame byte at 10 bits: the poll that sees the halt
// (break status and run query), the reads of the stop (PC, and the code byte at a
// breakpoint), the breakpoints' removal and the register read-back, each once; a request
// the stop repeats is not needed again. What the ratio adds beyond 1 is the wait for the poll
// that sees the halt, repeated exchanges and the fixed cost of each exchange. Goal: a median
// ratio of at most 1.5 at both speeds.
//
// Beside it, the needed exchanges made by a plain program on the same line once the session
// has let go of it (PlainReplay.h): the stop's latency over that is the driver's own cost, the
// wait for the poll that sees the halt included.
//
// The target runs a delay loop of a length drawn for each go, so that the halt falls at any
// point of the driver's polling. Also printed: the share of a core that the go's thread uses
// while the target runs.
//
//   host_stop_latency_bench [rounds] [gos] [--timeline]
//       default 4 rounds of 15 gos per speed, the speeds taking turns within a round;
//       --timeline prints when each exchange of every stop reached the stand-in
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "PacedSessions.h"
#include "PlainReplay.h"
#include "sim/emu/Frames.h"

namespace {

using namespace vardek;
using Clock = std::chrono::steady_clock;

constexpr double kBitsPerByte = 10;
constexpr double kGoal = 1.5;
constexpr unsigned kSpeeds[] = {115200, 921600};
constexpr std::uint32_t kCodeTag = 0xFF000000;
constexpr std::uint32_t kDataTag = 0xF0000000;
constexpr std::uint8_t kCountAddress = 0x30;
constexpr std::uint16_t kBreakAddress = 0x000C;
// The loop runs about 66000 instructions per count: a few hundred microseconds in the model.
constexpr int kFewestCounts = 8;
constexpr int kMostCounts = 80;

// R0 counts from the byte at 0x30, R1 and R2 from 256 each; then the NOP at 0x0C, where the
// breakpoint is, and back to the start for the next go.
constexpr std::uint8_t kProgram[] = {
    0xA8, kCountAddress,  // 0000 MOV R0,30h
    0x79, 0x00,           // 0002 MOV R1,#0
    0x7A, 0x00,           // 0004 MOV R2,#0
    0xDA, 0xFE,           // 0006 DJNZ R2,0006
    0xD9, 0xFA,           // 0008 DJNZ R1,0004
    0xD8, 0xF6,           // 000A DJNZ R0,0002
    0x00,                 // 000C NOP
    0x80, 0xF1,           // 000D SJMP 0000
};

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Stop {
  double latency = 0;   // seconds from the halt to the return of the go
  double wire = 0;      // wire seconds of the exchanges the stop needs
  int exchanges = 0;    // exchanges made from the poll that saw the halt on
  int needed = 0;       // of those, the ones the stop needs
  double cpuShare = 0;  // CPU of the go's thread over the go's whole time
  double plain = 0;     // seconds a plain program needs for the needed exchanges
  std::vector<sim::RecordedRequest> exchangesNeeded;
  double ratio() const { return latency / wire; }
};

class StopBench {
 public:
  StopBench() : sessions_({std::begin(kSpeeds), std::end(kSpeeds)}, "", "bUseFlash=1\r\n") {
    for (const unsigned baud : kSpeeds) {
      sessions_.emulator(baud).WithModel([](sim::TargetModel& model) {
        model.Write(sim::MemorySpace::Code, 0, kProgram);
        model.SetPc(0);
      });
    }
    breakpoint_.flags = VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED;
    breakpoint_.address = kCodeTag | kBreakAddress;
    breakpoint_.passCount = 1;
  }
  bool loaded() const { return sessions_.loaded(); }
  // Prints when each exchange of a stop was taken by the stand-in.
  void ShowTimeline(bool on) { timeline_ = on; }

  bool Start(unsigned baud) {
    if (!sessions_.Start(baud)) return false;
    hoststub::HostStandIn& host = sessions_.host();
    host.SetRecording(false);
    host.breakpointList = &breakpoint_;
    return host.driver().AG_BreakFunc(1, 0, &breakpoint_.address, &breakpoint_) == &breakpoint_;
  }
  // Ends the session and makes the exchanges of its stops again with a plain program.
  bool End(unsigned baud, std::vector<Stop>& stops) {
    sessions_.End();
    const bench::PlainReplay plain(sessions_.emulator(baud).LinkPath());
    for (Stop& stop : stops) {
      stop.plain =
          plain.ok() ? plain.Replay(stop.exchangesNeeded, std::chrono::milliseconds(0)) : -1;
      stop.needed = static_cast<int>(stop.exchangesNeeded.size());
      stop.exchangesNeeded.clear();
      if (stop.plain <= 0) return false;
    }
    return true;
  }

  // One go to the breakpoint; nothing when it did not end there.
  std::optional<Stop> Go(unsigned baud) {
    hoststub::HostStandIn& host = sessions_.host();
    sim::EmulatorStandIn& emulator = sessions_.emulator(baud);
    std::uint8_t count = static_cast<std::uint8_t>(counts_(random_));
    AddressRecord at{kDataTag | kCountAddress, 0};
    if (host.driver().AG_MemAcc(2, &count, &at, 1) != 0) return std::nullopt;
    emulator.ClearRequests();
    const double cpuStart = ThreadCpuSeconds();
    const auto start = Clock::now();
    host.driver().AG_GoStep(4, 0, nullptr);
    const auto returned = Clock::now();
    const double cpu = ThreadCpuSeconds() - cpuStart;
    if (host.pcVariable != (kCodeTag | kBreakAddress)) return std::nullopt;
    const auto halted =
        emulator.WithModel([](sim::TargetModel& model) { return model.LastRunEnd(); });
    if (halted < start || halted > returned) return std::nullopt;
    Stop stop;
    stop.latency = std::chrono::duration<double>(returned - halted).count();
    stop.cpuShare = cpu / std::chrono::duration<double>(returned - start).count();
    // The exchanges a stop needs: from the first break status after the run command that
    // reports the halt, to the end.
    const std::vector<sim::RecordedRequest> requests = emulator.TakeRequests();
    std::size_t run = requests.size();
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (requests[i].command == sim::emucmd::kRun) run = i;
    std::size_t seen = requests.size();
    for (std::size_t i = run; i < requests.size() && seen == requests.size(); ++i) {
      const auto& r = requests[i];
      if (r.command == sim::emucmd::kBreakStatus && r.answer.size() > 8 && r.answer[8] == 1)
        seen = i;
    }
    if (seen == requests.size()) return std::nullopt;
    std::size_t bytes = 0;
    std::set<std::string> made;
    for (std::size_t i = seen; i < requests.size(); ++i) {
      const std::string frame(requests[i].raw.begin(), requests[i].raw.end());
      if (!made.insert(frame).second) continue;  // asked again: not needed
      bytes += requests[i].raw.size() + requests[i].answer.size();
      stop.exchangesNeeded.push_back(requests[i]);
    }
    stop.exchanges = static_cast<int>(requests.size() - seen);
    if (timeline_) {
      std::printf("go at %u bit/s: halt, then (ms after the halt: command)\n", baud);
      for (std::size_t i = run; i < requests.size(); ++i)
        std::printf("  %7.3f: %u%s\n",
                    std::chrono::duration<double>(requests[i].taken - halted).count() * 1e3,
                    requests[i].command, i == seen ? " (sees the halt)" : "");
      std::printf("  %7.3f: go returns\n",
                  std::chrono::duration<double>(returned - halted).count() * 1e3);
    }
    stop.wire = static_cast<double>(bytes) * kBitsPerByte / baud;
    return stop;
  }

 private:
  bench::PacedSessions sessions_;
  HostBreakpoint breakpoint_{};
  bool timeline_ = false;
  std::mt19937 random_{23};
  std::uniform_int_distribution<int> counts_{kFewestCounts, kMostCounts};
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const int gos = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  StopBench bench;
  if (!bench.loaded()) return 1;
  bench.ShowTimeline(argc > 3 && std::string(argv[3]) == "--timeline");
  std::vector<std::vector<Stop>> stops(std::size(kSpeeds));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < std::size(kSpeeds); ++turn) {
      const std::size_t s = (turn + static_cast<std::size_t>(round)) % std::size(kSpeeds);
      if (!bench.Start(kSpeeds[s])) {
        std::fprintf(stderr, "no session at %u bit/s\n", kSpeeds[s]);
        return 1;
      }
      std::vector<Stop> session;
      for (int go = 0; go < gos; ++go) {
        std::optional<Stop> stop = bench.Go(kSpeeds[s]);
        if (!stop) {
          std::fprintf(stderr, "a go at %u bit/s did not end at the breakpoint\n", kSpeeds[s]);
          return 1;
        }
        session.push_back(std::move(*stop));
      }
      if (!bench.End(kSpeeds[s], session)) {
        std::fprintf(stderr, "the plain program's exchanges at %u bit/s failed\n", kSpeeds[s]);
        return 1;
      }
      stops[s].insert(stops[s].end(), session.begin(), session.end());
    }
  }
  std::printf(
      "stop latency at a breakpoint, %d rounds of %d gos per speed: median and 10-90 %% spread\n",
      rounds, gos);
  std::printf("%8s %22s %15s %12s %8s %14s %9s %9s %8s\n", "bit/s", "latency ms", "stop's wire ms",
              "made/needed", "ratio", "ratio spread", "plain ms", "vs plain", "go CPU");
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s) {
    std::vector<double> latency, wire, exchanges, needed, ratio, cpu, plain, overPlain;
    for (const Stop& stop : stops[s]) {
      latency.push_back(stop.latency * 1e3);
      wire.push_back(stop.wire * 1e3);
      exchanges.push_back(stop.exchanges);
      needed.push_back(stop.needed);
      ratio.push_back(stop.ratio());
      cpu.push_back(stop.cpuShare);
      plain.push_back(stop.plain * 1e3);
      overPlain.push_back(stop.latency / stop.plain);
    }
    const bench::Spread r = bench::SpreadOf(ratio);
    const bench::Spread l = bench::SpreadOf(latency);
    std::printf(
        "%8u %6.2f (%6.2f..%6.2f) %15.2f %7.0f/%-4.0f %8.3f %6.3f..%.3f %9.2f %9.3f %7.0f%%\n",
        kSpeeds[s], l.median, l.low, l.high, bench::SpreadOf(wire).median,
        bench::SpreadOf(exchanges).median, bench::SpreadOf(needed).median, r.median, r.low, r.high,
        bench::SpreadOf(plain).median, bench::SpreadOf(overPlain).median,
        bench::SpreadOf(cpu).median * 100);
  }
  bool met = true;
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s) {
    std::vector<double> ratio;
    for (const Stop& stop : stops[s]) ratio.push_back(stop.ratio());
    met = bench::ReportRow("stop at a breakpoint at " + std::to_string(kSpeeds[s]),
                           "wire time of the stop's exchanges", bench::SpreadOf(ratio),
                           bench::GoalKind::AtMost, kGoal) &&
          met;
  }
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s) {
    std::vector<double> overPlain;
    for (const Stop& stop : stops[s]) overPlain.push_back(stop.latency / stop.plain);
    bench::ReportInfoRow("stop at a breakpoint at " + std::to_string(kSpeeds[s]),
                         "plain program, the needed exchanges", bench::SpreadOf(overPlain));
  }
  std::printf("goal %s\n", met ? "met" : "NOT met");
  return 0;
}
