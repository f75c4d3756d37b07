#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sim/model/TargetModel.h"
#include "tests/sim/reference/S51.h"

namespace vardek::sim::reference {

// The 8051 programs built from tests/sim/programs at build time.
std::filesystem::path ProgramFile(std::string_view name, std::string_view extension);

// Address of a symbol in a linker map (lines such as "C:   00000062  _main   module").
std::optional<std::uint16_t> FindSymbol(const std::filesystem::path& map, std::string_view symbol);

// Loads an .ihx into the model's code memory; returns the error text, empty on success.
std::string LoadProgramFile(TargetModel& model, const std::filesystem::path& program);

// The model's side of the reference check: from reset and zeroed RAM, run to the breakpoint
// `stops` times and capture the state at each stop.
ReferenceRun RunModel(const std::filesystem::path& program, std::uint16_t breakpoint, int stops);

}  // namespace vardek::sim::reference
