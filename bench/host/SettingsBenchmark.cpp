// AG_Init with a configuration file of about 100 MB: every call reloads the settings from it.
// Beside it, in the same rounds, the baseline: reading the file into memory once. Goal: an
// AG_Init costs at most three baseline reads (one read, one pass over the lines, the keys).
//
//   host_settings_bench [rounds] [megabytes]   (default 3 rounds, 100 MB)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TempPrefix.h"
#include "vardek/host_interface.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalRatio = 3.0;

// The driver's section first, another program's large section after it, and the key of the
// last section at the very end, so that nothing can be found without going through the file.
std::string BigIniText(std::size_t bytes) {
  std::string text =
      "[Settings]\r\nDebugType=0\r\nComPort=3\r\nBaudRate=115200\r\nLogCmd=0\r\n"
      "bUseFlash=1\r\nbBankSwitch=0\r\nXtal=3\r\nBegAdr=0\r\n[Workbench]\r\n";
  text.reserve(bytes + 64);
  for (unsigned entry = 0; text.size() < bytes; ++entry)
    text += "Entry" + std::to_string(entry) + "=a value another program keeps here\r\n";
  return text + "[UserSettings]\r\nDisValidOnly=1\r\n";
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double ReadOnce(const std::filesystem::path& path) {
  const auto start = Clock::now();
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const double seconds = Seconds(start);
  if (text.empty()) std::abort();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::size_t megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
  vardek::test::TempPrefix prefix;
  prefix.WriteIni(BigIniText(megabytes << 20));
  std::printf("AG_Init with a %zu MB configuration file, %d rounds\n", megabytes, rounds);
  std::vector<double> init;
  std::vector<double> read;
  for (int round = 0; round < rounds; ++round) {
    read.push_back(ReadOnce(prefix.iniPath()));
    const auto start = Clock::now();
    AG_Init(0x30B, 0);  // a request that does nothing beyond the reload
    init.push_back(Seconds(start));
    std::printf("  round %d: AG_Init %.3f s, one read %.3f s\n", round + 1, init.back(),
                read.back());
  }
  std::sort(init.begin(), init.end());
  std::sort(read.begin(), read.end());
  const double ratio = init[init.size() / 2] / read[read.size() / 2];
  std::printf("median: AG_Init %.3f s = %.1f reads of the file (goal: at most %.1f) %s\n",
              init[init.size() / 2], ratio, kGoalRatio, ratio <= kGoalRatio ? "ok" : "MISSED");
  return ratio <= kGoalRatio ? 0 : 1;
}
