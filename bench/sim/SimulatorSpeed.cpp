// Runs one long program to its end in the target model and in ucsim's s51 and prints the
// instructions per second of each and their ratio. Both are measured as CPU time (the
// model's thread, the s51 process less its start-up), in pairs, one of each per round, so
// that what else the shared machine does affects both alike; the median ratio of the rounds
// and its spread are printed.
//
//   vardek_sim_bench [rounds]     rounds: pairs of runs (default 7)
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "BenchReport.h"
#include "sim/model/TargetModel.h"

namespace {

using vardek::formats::ReadIntelHexFile;
using vardek::sim::RunLimits;
using vardek::sim::StopReason;
using vardek::sim::TargetModel;

constexpr const char* kProgram = VARDEK_SIM_BENCH_PROGRAM;
constexpr const char* kS51 = VARDEK_S51_PATH;
constexpr const char* kEndSymbol = "_done";
// The limit handed to each model Run; if the run stops for any reason other than the end
// breakpoint, MeasureModel reports failure and main exits.
constexpr RunLimits kBudget{2'000'000'000};

// One simulator's run to the end symbol; main compares machineCycles between the two simulators,
// and seconds is CPU time in both cases, never wall time.
struct Measurement {
  std::uint64_t instructions = 0;
  std::uint64_t machineCycles = 0;
  double seconds = 0;
  double InstructionsPerSecond() const { return static_cast<double>(instructions) / seconds; }
};

// Scans the map file line by line and token by token, and parses the token just before the first
// exact match of the symbol as hexadecimal, truncated to 16 bits; for example, a line ending in
// "01A4 _done" gives 0x01A4. A match that is a line's first token is skipped, and finding nothing
// gives no value.
std::optional<std::uint16_t> FindSymbol(const std::string& mapFile, std::string_view symbol) {
  std::ifstream map(mapFile);
  for (std::string line; std::getline(map, line);) {
    std::istringstream fields(line);
    std::string previous;
    for (std::string field; fields >> field; previous = field) {
      if (field == symbol && !previous.empty())
        return static_cast<std::uint16_t>(std::stoul(previous, nullptr, 16));
    }
  }
  return std::nullopt;
}

// This is the CPU time of the calling thread only, so time used by other threads or processes on
// the machine is not counted.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Loads the Intel HEX file into a fresh model, sets a breakpoint at the end address and runs it,
// timing only the Run call in thread CPU time; any stop other than the breakpoint yields no
// measurement.
std::optional<Measurement> MeasureModel(std::uint16_t end) {
  const auto model = std::make_unique<TargetModel>();
  if (const std::string error =
          model->LoadProgram(ReadIntelHexFile(std::string(kProgram) + ".ihx"));
      !error.empty()) {
    std::fprintf(stderr, "cannot load the program: %s\n", error.c_str());
    return std::nullopt;
  }
  model->SetBreakpoint(0, end);
  const double start = ThreadCpuSeconds();
  const StopReason reason = model->Run(kBudget);
  const double cpu = ThreadCpuSeconds() - start;
  if (reason != StopReason::Breakpoint) {
    std::fprintf(stderr, "the model did not reach the end of the program\n");
    return std::nullopt;
  }
  return Measurement{model->InstructionsExecuted(), model->MachineCycles(), cpu};
}

// Parses the decimal digits right after the first occurrence of marker; for example, "Inst= 5120"
// gives 5120. If no digits follow, strtoull yields 0 rather than no value.
std::optional<unsigned long long> NumberAfter(const std::string& text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(text.c_str() + at + marker.size(), nullptr, 10);
}

// One s51 process on a command file; its output and the CPU time it used (user and system).
struct S51Run {
  std::string output;
  double cpuSeconds = 0;
  bool ok = false;
};

// Writes the commands into a fresh temporary directory and starts s51 with -t 8052 on that command
// file, with stdin from /dev/null and stdout and stderr sent to one output file. It collects the
// child's user plus system CPU from wait4, and reads the output back even when the run failed,
// before removing the files and the directory.
S51Run RunS51(const std::string& commandText) {
  S51Run run;
  char directory[] = "/tmp/vardek-sim-bench-XXXXXX";
  if (mkdtemp(directory) == nullptr) return run;
  const std::string commands = std::string(directory) + "/commands";
  const std::string output = std::string(directory) + "/output";
  // The temporary stream closes at the end of this statement, so the file is complete before s51
  // starts.
  std::ofstream(commands) << commandText;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string path = kS51;
  std::string target = "-t";
  std::string chip = "8052";
  std::string quiet = "-q";
  std::string batch = "-b";
  std::string commandOption = "-C";
  std::string commandFile = commands;
  char* argv[] = {path.data(),  target.data(),        chip.data(),        quiet.data(),
                  batch.data(), commandOption.data(), commandFile.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, kS51, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) == child) {
      const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
      };
      run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
      run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  run.output = text.str();
  std::remove(commands.c_str());
  std::remove(output.c_str());
  rmdir(directory);
  return run;
}

// The CPU time s51 needs to start, load the program and quit, taken off each run.
std::optional<double> S51StartUp() {
  std::vector<double> times;
  // Three load-and-quit runs; after sorting, times[1] is their median, so a single outlier does
  // not skew the deduction.
  for (int i = 0; i < 3; ++i) {
    const S51Run run = RunS51("file \"" + std::string(kProgram) + ".ihx\"\nquit\n");
    if (!run.ok) return std::nullopt;
    times.push_back(run.cpuSeconds);
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

std::optional<Measurement> MeasureS51(std::uint16_t end, double startUp) {
  const S51Run run = RunS51("file \"" + std::string(kProgram) + ".ihx\"\nbreak " +
                            std::to_string(end) + "\nrun\nstate\nquit\n");
  const auto instructions = NumberAfter(run.output, "Inst= ");
  // The number after "sec (" is read as a clock count and divided by 12 into machine cycles: 1200
  // clocks become 100 cycles, and any remainder is dropped.
  const auto clocks = NumberAfter(run.output, "sec (");
  if (!run.ok || !instructions || !clocks) {
    std::fprintf(stderr, "s51 did not report its run:\n%s\n", run.output.c_str());
    return std::nullopt;
  }
  // The start-up CPU is taken off the run, and the floor of 1e-9 s keeps InstructionsPerSecond
  // finite when the difference is zero or negative.
  return Measurement{*instructions, *clocks / 12, std::max(run.cpuSeconds - startUp, 1e-9)};
}

void Print(const char* name, const Measurement& measured) {
  std::printf("%-10s %12llu instructions %12llu cycles %9.3f s %10.2f M instructions/s\n", name,
              static_cast<unsigned long long>(measured.instructions),
              static_cast<unsigned long long>(measured.machineCycles), measured.seconds,
              measured.InstructionsPerSecond() / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  // Through atoi and max, a non-numeric or non-positive argument becomes 1 round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const auto end = FindSymbol(std::string(kProgram) + ".map", kEndSymbol);
  if (!end) {
    std::fprintf(stderr, "%s not found in %s.map (is sdcc installed?)\n", kEndSymbol, kProgram);
    return 1;
  }
  if (std::string_view(kS51).empty()) {
    std::fprintf(stderr, "s51 is not installed (package sdcc-ucsim)\n");
    return 1;
  }
  const auto startUp = S51StartUp();
  if (!startUp) {
    std::fprintf(stderr, "s51 does not start\n");
    return 1;
  }
  std::vector<double> ratios;
  std::optional<Measurement> lastModel;
  std::optional<Measurement> lastS51;
  // The model and s51 alternate within each round, so load on the machine during a round falls on
  // both.
  for (int round = 0; round < rounds; ++round) {
    lastModel = MeasureModel(*end);
    lastS51 = MeasureS51(*end, *startUp);
    if (!lastModel || !lastS51) return 1;
    // s51's instruction counter includes the fetch at the final breakpoint; the cycle counts must
    // agree.
    if (lastModel->machineCycles != lastS51->machineCycles) {
      std::printf("error: the two simulators did not run the same program (cycle counts differ)\n");
      return 1;
    }
    // A ratio above 1 means the model executed more instructions per CPU second.
    ratios.push_back(lastModel->InstructionsPerSecond() / lastS51->InstructionsPerSecond());
    std::printf("round %d: ", round + 1);
    Print("vardek_sim", *lastModel);
    std::printf("         ");
    Print("s51", *lastS51);
  }
  // After sorting, index size/2 is the middle of an odd count (index 3 of 0..6 for 7 rounds) and
  // the upper middle of an even count.
  std::sort(ratios.begin(), ratios.end());
  std::printf("s51 start-up taken off each run: %.3f s CPU\n", *startUp);
  std::printf("ratio (CPU time, %d interleaved pairs): median %.1f, spread %.1f..%.1f (min..max)\n",
              rounds, ratios[ratios.size() / 2], ratios.front(), ratios.back());
  // The goal: a core faster than s51.
  vardek::bench::ReportRow("target model, instructions per CPU second", "s51 on the same program",
                           vardek::bench::SpreadOf(ratios), vardek::bench::GoalKind::AtLeast, 1.0,
                           "%.1f");
  // The exit status does not depend on whether the goal is met.
  return 0;
}
