#pragma once

#include <signal.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/model/TargetModel.h"

// What every stand-in process does around its own work: the stop signals, the command line and
// its usage text, the program loaded at start.
namespace vardek::sim {

inline constexpr int kUsageError = 2;

// Blocked in every thread, so that main receives SIGINT and SIGTERM with sigwait().
sigset_t BlockStopSignals();

// Loads the Intel HEX file; says why not on stderr, after the process name.
bool LoadProgramFile(TargetModel& model, const std::filesystem::path& path, std::string_view name);

// Parses the arguments, prints the usage on --help or after a wrong argument, and otherwise
// serves the setup until a stop signal or the end of the work; an exception ends the process
// with its text.
template <typename Setup, typename Parse, typename Serve>
int RunStandIn(std::string_view name, int argc, char** argv, Parse parse, const std::string& usage,
               Serve serve) {
  const sigset_t stopSignals = BlockStopSignals();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::variant<Setup, std::string> parsed = parse(std::span<const std::string_view>(args));
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    std::cerr << name << ": " << *error << "\n\n" << usage;
    return kUsageError;
  }
  const Setup& setup = std::get<Setup>(parsed);
  if (setup.help) {
    std::cout << usage;
    return 0;
  }
  try {
    return serve(setup, stopSignals);
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << '\n';
    return 1;
  }
}

}  // namespace vardek::sim
