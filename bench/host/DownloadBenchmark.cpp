// Flash download (requests 0x313 then 0x314) of 4, 16 and 64 KB images through the 5 V
// deliverable, the emulator stand-in pacing both directions at 115200 bit/s. Each download is
// set against what the line cannot do faster: every frame byte of the exchange at 10 bits, both
// directions, plus the erase pause the driver must keep. Goal: a ratio of at most 1.05.
//
//   host_download_bench [rounds]   (default 3; sizes are interleaved within each round)
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"

namespace {

using namespace vardek;
using Clock = std::chrono::steady_clock;

constexpr unsigned kBaud = 115200;
constexpr int kPort = 7;
constexpr double kBitsPerByte = 10;
constexpr double kErasePauseSeconds = 3.0;  // the wait before the erase answer is read
constexpr std::uint32_t kHostBlock = 1024;  // the host hands the image out in blocks of this size

struct Sample {
  double seconds = 0;
  double wireSeconds = 0;
  double cpuSeconds = 0;  // of the whole process: driver and stand-in
  double ratio() const { return seconds / wireSeconds; }
};

// One image of `size` bytes from address 0, in the host's blocks.
struct Image {
  explicit Image(std::uint32_t size) : bytes(size) {
    std::mt19937 random(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (std::uint32_t start = 0; start < size; start += kHostBlock)
      blocks.push_back(DownloadBlock{start, std::min(kHostBlock, size - start), bytes.data() + start, size});
  }
  std::vector<std::uint8_t> bytes;
  std::vector<DownloadBlock> blocks;
};

class Session {
 public:
  Session() {
    sim::EmulatorOptions options;
    options.prefix = prefix_.root();
    options.comPort = kPort;
    options.baudRate = kBaud;
    emulator_ = std::make_unique<sim::EmulatorStandIn>(model_, options);
    std::string error;
    driver_ = hoststub::DriverLibrary::Load(VARDEK_DRIVER_5V, true, &error);
    if (!driver_) {
      std::fprintf(stderr, "cannot load the deliverable: %s\n", error.c_str());
      return;
    }
    host_ = std::make_unique<hoststub::HostStandIn>(*driver_);
    prefix_.WriteIni("[Settings]\r\nComPort=" + std::to_string(kPort) + "\r\nBaudRate=115200\r\n");
    host_->SetUp(prefix_.project().string(), "-O1792");
    ok_ = host_->StartSession() == 0;
  }
  ~Session() {
    if (host_) host_->EndSession();
  }
  bool ok() const { return ok_; }

  // One whole download; zero seconds when it failed.
  Sample Download(const Image& image) {
    host_->SetDownloadBlocks(image.blocks);
    host_->ClearRecords();
    emulator_->clearRequests();
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    const bool done = host_->Init(0x313) == 0 && host_->Init(0x314) == 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (!done) return {};
    std::size_t lineBytes = 0;
    for (const auto& request : emulator_->takeRequests())
      lineBytes += request.raw.size() + request.answer.size();
    return {seconds, lineBytes * kBitsPerByte / kBaud + kErasePauseSeconds, cpuSeconds};
  }

 private:
  test::TempPrefix prefix_;
  sim::TargetModel model_;
  std::unique_ptr<sim::EmulatorStandIn> emulator_;
  std::unique_ptr<hoststub::DriverLibrary> driver_;
  std::unique_ptr<hoststub::HostStandIn> host_;
  bool ok_ = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<std::uint32_t> sizes{4 * 1024, 16 * 1024, 64 * 1024};
  Session session;
  if (!session.ok()) {
    std::fprintf(stderr, "no session with the emulator stand-in\n");
    return 1;
  }
  std::vector<Image> images;
  for (std::uint32_t size : sizes) images.emplace_back(size);
  std::vector<std::vector<Sample>> samples(sizes.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const Sample sample = session.Download(images[i]);
      if (sample.seconds == 0) {
        std::fprintf(stderr, "download of %u bytes failed\n", sizes[i]);
        return 1;
      }
      samples[i].push_back(sample);
    }
  }
  std::printf("flash download at %u bit/s, %d rounds, median (min..max of the ratio); goal <= 1.05\n",
              kBaud, rounds);
  std::printf("%8s %10s %14s %8s %16s %8s\n", "size", "time s", "wire+erase s", "ratio", "ratio spread",
              "cpu s");
  bool met = true;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::vector<double> times, wires, ratios, cpu;
    for (const Sample& s : samples[i]) {
      cpu.push_back(s.cpuSeconds);
      times.push_back(s.seconds);
      wires.push_back(s.wireSeconds);
      ratios.push_back(s.ratio());
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%6u KB %10.3f %14.3f %8.3f %7.3f..%.3f %8.3f\n", sizes[i] / 1024, Median(times),
                Median(wires), Median(ratios), *low, *high, Median(cpu));
    met = met && Median(ratios) <= 1.05;
  }
  std::printf("goal %s\n", met ? "met" : "NOT met");
  return 0;
}
