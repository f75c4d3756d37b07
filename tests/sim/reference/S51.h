#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sim/reference/MachineState.h"

namespace vardek::sim::reference {

// Runs a program in ucsim's s51 (as an 8052: 256 bytes of internal RAM), from zeroed internal and
// external RAM, to a breakpoint address `stops` times, and reads the machine state at each stop.
struct ReferenceRun {
  std::vector<MachineState> stops;
  std::string error;  // empty on success
};

ReferenceRun RunS51(const std::filesystem::path& program, std::uint16_t breakpoint, int stops);

// s51's output for a command file, or the reason there is none.
struct S51Output {
  std::string text;
  std::string error;
};
S51Output RunS51Commands(const std::string& commands);

}  // namespace vardek::sim::reference
