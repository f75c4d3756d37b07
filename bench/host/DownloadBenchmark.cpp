// Flash download (requests 0x313 then 0x314) of 4, 16 and 64 KB images through the 5 V
// deliverable, the emulator stand-in pacing both directions at 115200 and at 921600 bit/s.
// Each download is set against what the line cannot do faster: every frame byte of the
// exchange at 10 bits, both directions, plus the erase pause the driver must keep. Goals: a
// median ratio of at most 1.05 at 115200 and at most 1.10 at 921600, where the fixed cost of
// each exchange weighs eight times as much.
//
// Beside it, in the same rounds, the same exchanges made by a plain program on the same line
// (PlainReplay.h): what this machine, loaded as it is, allows. The driver's time over the
// plain program's is the driver's own cost.
//
//   host_download_bench [rounds]   (default 3; within a round the speeds take turns and the
//                                   sizes are interleaved)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "PacedSessions.h"
#include "PlainReplay.h"

namespace {

using namespace vardek;
using Clock = std::chrono::steady_clock;

constexpr double kBitsPerByte = 10;
constexpr std::uint32_t kHostBlock = 1024;  // the host hands the image out in blocks of this size

struct Speed {
  unsigned baud;
  double goal;
};
constexpr Speed kSpeeds[] = {{115200, 1.05}, {921600, 1.10}};

constexpr std::chrono::milliseconds kErasePause{3000};

struct Sample {
  double seconds = 0;
  double wireSeconds = 0;
  double cpuSeconds = 0;    // of the whole process: driver and stand-in
  double plainSeconds = 0;  // the same exchanges made by a plain program
  std::vector<sim::RecordedRequest> exchanges;
  double ratio() const { return seconds / wireSeconds; }
};

// One image of `size` bytes from address 0, in the host's blocks.
struct Image {
  explicit Image(std::uint32_t size) : bytes(size) {
    std::mt19937 random(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (std::uint32_t start = 0; start < size; start += kHostBlock)
      blocks.push_back(
          DownloadBlock{start, std::min(kHostBlock, size - start), bytes.data() + start, size});
  }
  std::vector<std::uint8_t> bytes;
  std::vector<DownloadBlock> blocks;
};

// One whole download in the open session; zero seconds when it failed.
Sample Download(bench::PacedSessions& sessions, unsigned baud, const Image& image) {
  hoststub::HostStandIn& host = sessions.host();
  sim::EmulatorStandIn& emulator = sessions.emulator(baud);
  host.SetDownloadBlocks(image.blocks);
  host.ClearRecords();
  emulator.ClearRequests();
  const auto start = Clock::now();
  const std::clock_t cpuStart = std::clock();
  const bool done = host.Init(0x313) == 0 && host.Init(0x314) == 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (!done) return {};
  Sample sample{seconds, 0, cpuSeconds, 0, emulator.TakeRequests()};
  std::size_t lineBytes = 0;
  for (const auto& request : sample.exchanges)
    lineBytes += request.raw.size() + request.answer.size();
  sample.wireSeconds =
      lineBytes * kBitsPerByte / baud + std::chrono::duration<double>(kErasePause).count();
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<std::uint32_t> sizes{4 * 1024, 16 * 1024, 64 * 1024};
  std::vector<unsigned> bauds;
  for (const Speed& speed : kSpeeds) bauds.push_back(speed.baud);
  bench::PacedSessions sessions(bauds, "-O1792");  // erase, program, verify
  if (!sessions.loaded()) return 1;
  std::vector<Image> images;
  for (std::uint32_t size : sizes) images.emplace_back(size);
  // samples[speed][size]
  std::vector<std::vector<std::vector<Sample>>> samples(
      std::size(kSpeeds), std::vector<std::vector<Sample>>(sizes.size()));
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < std::size(kSpeeds); ++turn) {
      const std::size_t s = (turn + static_cast<std::size_t>(round)) % std::size(kSpeeds);
      const unsigned baud = kSpeeds[s].baud;
      if (!sessions.Start(baud)) {
        std::fprintf(stderr, "no session with the emulator stand-in at %u bit/s\n", baud);
        return 1;
      }
      std::vector<std::size_t> order;
      for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::size_t i = (k + static_cast<std::size_t>(round)) % sizes.size();
        Sample sample = Download(sessions, baud, images[i]);
        if (sample.seconds == 0) {
          std::fprintf(stderr, "download of %u bytes at %u bit/s failed\n", sizes[i], baud);
          return 1;
        }
        samples[s][i].push_back(std::move(sample));
        order.push_back(i);
      }
      sessions.End();
      // The plain program on the line the session has just let go of, in the same order.
      const bench::PlainReplay plain(sessions.emulator(baud).LinkPath());
      for (const std::size_t i : order) {
        Sample& sample = samples[s][i].back();
        sample.plainSeconds = plain.ok() ? plain.Replay(sample.exchanges, kErasePause) : -1;
        sample.exchanges.clear();
        if (sample.plainSeconds <= 0) {
          std::fprintf(stderr, "the plain program's exchanges at %u bit/s failed\n", baud);
          return 1;
        }
      }
    }
  }
  std::printf(
      "flash download, %d rounds: median and spread of the ratio to wire time plus erase pause\n",
      rounds);
  std::printf("%8s %8s %10s %14s %8s %16s %6s %10s %9s %8s\n", "bit/s", "size", "time s",
              "wire+erase s", "ratio", "ratio spread", "goal", "plain s", "vs plain", "cpu s");
  bool met = true;
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      std::vector<double> times, wires, ratios, cpu, plain, overPlain;
      for (const Sample& sample : samples[s][i]) {
        cpu.push_back(sample.cpuSeconds);
        times.push_back(sample.seconds);
        wires.push_back(sample.wireSeconds);
        ratios.push_back(sample.ratio());
        plain.push_back(sample.plainSeconds);
        overPlain.push_back(sample.seconds / sample.plainSeconds);
      }
      const bench::Spread ratio = bench::SpreadOf(ratios);
      std::printf("%8u %5u KB %10.3f %14.3f %8.3f %7.3f..%.3f %6.2f %10.3f %9.3f %8.3f\n",
                  kSpeeds[s].baud, sizes[i] / 1024, bench::SpreadOf(times).median,
                  bench::SpreadOf(wires).median, ratio.median, ratio.low, ratio.high,
                  kSpeeds[s].goal, bench::SpreadOf(plain).median, bench::SpreadOf(overPlain).median,
                  bench::SpreadOf(cpu).median);
    }
  }
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      std::vector<double> ratios;
      for (const Sample& sample : samples[s][i]) ratios.push_back(sample.ratio());
      met = bench::ReportRow("download " + std::to_string(sizes[i] / 1024) + " KB at " +
                                 std::to_string(kSpeeds[s].baud),
                             "wire time + erase pause", bench::SpreadOf(ratios),
                             bench::GoalKind::AtMost, kSpeeds[s].goal) &&
            met;
    }
  }
  for (std::size_t s = 0; s < std::size(kSpeeds); ++s) {
    const std::size_t largest = sizes.size() - 1;
    std::vector<double> overPlain;
    for (const Sample& sample : samples[s][largest])
      overPlain.push_back(sample.seconds / sample.plainSeconds);
    bench::ReportInfoRow("download " + std::to_string(sizes[largest] / 1024) + " KB at " +
                             std::to_string(kSpeeds[s].baud),
                         "plain program, same exchanges", bench::SpreadOf(overPlain));
  }
  std::printf("goal %s\n", met ? "met" : "NOT met");
  return 0;
}
