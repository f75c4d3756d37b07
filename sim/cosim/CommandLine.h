#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/cosim/CoSimPeer.h"
#include "sim/cosim/PeerFaults.h"

namespace vardek::sim {

// What vardek-cosim was asked to do.
struct CoSimSetup {
  CoSimOptions options;
  std::optional<std::filesystem::path> program;  // Intel HEX loaded into the code memory
  std::vector<PeerFault> faults;
  bool help = false;
};

// The declarations --extra-signals gives: more signals, other orders, extra blanks.
inline constexpr std::string_view kExtraToClient =
    "ToClient  clock request  cmd ack address dataout reset";
inline constexpr std::string_view kExtraFromClient =
    "FromClient irq finished  bp_stopped datain  busy";

// Parses the arguments after the program name; the error text on failure.
std::variant<CoSimSetup, std::string> ParseCoSimCommandLine(std::span<const std::string_view> args);

// "KIND[,answers=N|all][,after=N][,delay=MS]", for example "slow,answers=3,delay=20".
std::variant<PeerFault, std::string> ParsePeerFault(std::string_view text);

std::string CoSimUsage();

}  // namespace vardek::sim
