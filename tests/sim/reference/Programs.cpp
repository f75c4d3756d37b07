/*
 * Finds the built 8051 test programs, reads symbol addresses from their linker maps and runs a
 * program on the project's own TargetModel, as the model's half of a reference check against s51.
 * RunModel loads the .ihx through LoadProgramFile, stops at one breakpoint address `stops` times
 * and captures a MachineState at each stop.
 */
#include "tests/sim/reference/Programs.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace vardek::sim::reference {
namespace {

// Fixed when this file is compiled; ProgramFile only joins it with "name.extension".
constexpr const char* kProgramDirectory = VARDEK_SIM_PROGRAM_DIR;
// Far more than any test program needs; a run that uses it up has lost its way.
constexpr std::uint64_t kInstructionBudget = 50'000'000;

}  // namespace

std::filesystem::path ProgramFile(std::string_view name, std::string_view extension) {
  return std::filesystem::path(kProgramDirectory) /
         (std::string(name) + "." + std::string(extension));
}

// A symbol counts only when the field just before it is a whole hex number of at most 0xFFFF. For
// "C:   00000062  _main   module", "_main" follows "00000062", which gives 0x62. A token such as
// "62x" fails the eof check and is skipped. A file that cannot be opened yields nullopt.
std::optional<std::uint16_t> FindSymbol(const std::filesystem::path& map, std::string_view symbol) {
  std::ifstream file(map);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    std::string previous;
    for (std::string field; fields >> field; previous = field) {
      if (field != symbol || previous.empty()) continue;
      unsigned long address = 0;
      std::istringstream number(previous);
      if (number >> std::hex >> address && number.eof() && address <= 0xFFFF)
        return static_cast<std::uint16_t>(address);
    }
  }
  return std::nullopt;
}

std::string LoadProgramFile(TargetModel& model, const std::filesystem::path& program) {
  if (!std::filesystem::exists(program))
    return "program not built: " + program.string() + " (is sdcc installed?)";
  return model.LoadProgram(formats::ReadIntelHexFile(program));
}

// Any stop other than the breakpoint returns only the error, and the states already captured are
// dropped. Each Run call is given the same instruction budget.
ReferenceRun RunModel(const std::filesystem::path& program, std::uint16_t breakpoint, int stops) {
  const auto model = std::make_unique<TargetModel>();
  if (std::string error = LoadProgramFile(*model, program); !error.empty()) return {{}, error};
  model->SetBreakpoint(0, breakpoint);
  ReferenceRun run;
  for (int i = 0; i < stops; ++i) {
    const StopReason reason = model->Run({kInstructionBudget});
    if (reason != StopReason::Breakpoint) {
      return {{},
              "stop " + std::to_string(i + 1) + ": the model stopped with " +
                  std::string(ToString(reason)) + " at PC " + std::to_string(model->Pc())};
    }
    run.stops.push_back(CaptureState(*model));
  }
  return run;
}

}  // namespace vardek::sim::reference
