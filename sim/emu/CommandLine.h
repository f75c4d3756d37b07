#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/emu/EmulatorStandIn.h"
#include "sim/emu/Faults.h"
#include "sim/model/TargetModel.h"

namespace vardek::sim {

// What vardek-emu was asked to do.
struct EmulatorSetup {
  EmulatorOptions options;
  std::optional<std::filesystem::path> program;  // Intel HEX loaded into the flash at start
  bool connected = false;                        // start with a non-zero connect state
  std::optional<std::uint8_t> connectAnswer;
  FlashBehaviour flash;
  std::optional<std::uint16_t> corruptFlashByte;  // a flash cell that stays erased
  std::vector<Fault> faults;
  bool help = false;
};

// Parses the arguments after the program name; the error text on failure. Without --prefix the
// prefix is $VARDEK_PREFIX, else ~/.vardek, as the driver finds it.
std::variant<EmulatorSetup, std::string> ParseEmulatorCommandLine(
    std::span<const std::string_view> args);

// "KIND[,answers=N|all][,command=C][,after=N]", for example
// "truncated,answers=2,command=17,after=5".
std::variant<Fault, std::string> ParseFault(std::string_view text);

std::string EmulatorUsage();

}  // namespace vardek::sim
