// Runs one long program to its end in the target model and in ucsim's s51 and prints the
// instructions per second of each and their ratio.
//
//   vardek_sim_bench [runs]     runs: timed runs of the model, the best counts (default 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "sim/model/TargetModel.h"

namespace {

using vardek::sim::readIntelHexFile;
using vardek::sim::RunLimits;
using vardek::sim::StopReason;
using vardek::sim::TargetModel;

constexpr const char* kProgram = VARDEK_SIM_BENCH_PROGRAM;
constexpr const char* kS51 = VARDEK_S51_PATH;
constexpr const char* kEndSymbol = "_done";
constexpr RunLimits kBudget{2'000'000'000};

struct Measurement {
  std::uint64_t instructions = 0;
  std::uint64_t machineCycles = 0;
  double seconds = 0;
  double instructionsPerSecond() const { return static_cast<double>(instructions) / seconds; }
};

std::optional<std::uint16_t> findSymbol(const std::string& mapFile, std::string_view symbol) {
  std::ifstream map(mapFile);
  for (std::string line; std::getline(map, line);) {
    std::istringstream fields(line);
    std::string previous;
    for (std::string field; fields >> field; previous = field) {
      if (field == symbol && !previous.empty()) return static_cast<std::uint16_t>(std::stoul(previous, nullptr, 16));
    }
  }
  return std::nullopt;
}

std::optional<Measurement> measureModel(std::uint16_t end, int runs) {
  std::optional<Measurement> best;
  for (int run = 0; run < runs; ++run) {
    const auto model = std::make_unique<TargetModel>();
    if (const std::string error = model->loadProgram(readIntelHexFile(std::string(kProgram) + ".ihx")); !error.empty()) {
      std::fprintf(stderr, "cannot load the program: %s\n", error.c_str());
      return std::nullopt;
    }
    model->setBreakpoint(0, end);
    const auto start = std::chrono::steady_clock::now();
    const StopReason reason = model->run(kBudget);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (reason != StopReason::Breakpoint) {
      std::fprintf(stderr, "the model did not reach the end of the program\n");
      return std::nullopt;
    }
    const Measurement measured{model->instructionsExecuted(), model->machineCycles(), elapsed.count()};
    if (!best || measured.seconds < best->seconds) best = measured;
  }
  return best;
}

std::optional<unsigned long long> numberAfter(const std::string& text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(text.c_str() + at + marker.size(), nullptr, 10);
}

// s51 reports the host time of the run itself ("Host usage: 1.23 sec"), without start-up and load.
std::optional<Measurement> measureS51(std::uint16_t end) {
  if (std::string_view(kS51).empty()) {
    std::fprintf(stderr, "s51 is not installed (package sdcc-ucsim)\n");
    return std::nullopt;
  }
  char directory[] = "/tmp/vardek-sim-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) return std::nullopt;
  const std::string commands = std::string(directory) + "/commands";
  const std::string output = std::string(directory) + "/output";
  std::ofstream(commands) << "file \"" << kProgram << ".ihx\"\nbreak " << end << "\nrun\nstate\nquit\n";
  const std::string shell = "timeout 600 '" + std::string(kS51) + "' -t 8052 -q -b -C '" + commands + "' </dev/null >'" + output + "' 2>&1";
  const int status = std::system(shell.c_str());
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  std::remove(commands.c_str());
  std::remove(output.c_str());
  rmdir(directory);
  const std::string report = text.str();
  const std::size_t usage = report.find("Host usage: ");
  const auto instructions = numberAfter(report, "Inst= ");
  const auto clocks = numberAfter(report, "sec (");
  if (status != 0 || usage == std::string::npos || !instructions || !clocks) {
    std::fprintf(stderr, "s51 did not report its run:\n%s\n", report.c_str());
    return std::nullopt;
  }
  return Measurement{*instructions, *clocks / 12, std::strtod(report.c_str() + usage + 12, nullptr)};
}

void print(const char* name, const Measurement& measured) {
  std::printf("%-10s %12llu instructions %12llu cycles %9.3f s %10.2f M instructions/s\n", name,
              static_cast<unsigned long long>(measured.instructions),
              static_cast<unsigned long long>(measured.machineCycles), measured.seconds,
              measured.instructionsPerSecond() / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto end = findSymbol(std::string(kProgram) + ".map", kEndSymbol);
  if (!end) {
    std::fprintf(stderr, "%s not found in %s.map (is sdcc installed?)\n", kEndSymbol, kProgram);
    return 1;
  }
  const auto model = measureModel(*end, runs);
  const auto s51 = measureS51(*end);
  if (!model || !s51) return 1;
  print("vardek_sim", *model);
  print("s51", *s51);
  std::printf("ratio      %.1f times the instructions per second of s51\n",
              model->instructionsPerSecond() / s51->instructionsPerSecond());
  // s51's instruction counter includes the fetch at the final breakpoint; the cycle counts must agree.
  if (model->machineCycles != s51->machineCycles) {
    std::printf("error: the two simulators did not run the same program (cycle counts differ)\n");
    return 1;
  }
  return 0;
}
