/*
 * Turns the vardek-cosim argument list into a CoSimSetup or an error text. ParseCoSimCommandLine
 * walks the arguments with an ArgumentCursor and handles the two options that take no value
 * itself. Every other option goes with its value to ApplyOption, which fills the setup or returns
 * the problem, and the first error ends parsing. A --fault value goes through ParsePeerFault,
 * which leaves the comma syntax to ParseFaultText and supplies the kind lookup and
 * ApplyFaultSetting for each key=value pair. Checks that need every option, the required port and
 * the --many-names additions, run after the loop.
 */
#include "sim/cosim/CommandLine.h"

#include "sim/common/CommandLine.h"

namespace vardek::sim {
namespace {

using Error = std::string;

// Applies one key=value pair of a --fault text and returns nullopt on success. "answers=all" is
// matched before number parsing because "all" is no number. Every other key needs an unsigned
// value first, so an unknown key with a non-number value is reported as needing a number, not as
// unknown.
std::optional<Error> ApplyFaultSetting(PeerFault& fault, std::string_view key,
                                       std::string_view value) {
  if (key == "answers" && value == "all") {
    fault.answers = PeerFault::kAllFollowing;
    return std::nullopt;
  }
  const auto number = ParseNumber<unsigned>(value);
  if (!number) return std::string(key) + " needs a number";
  // answers=0 matches no branch and falls to the error, so a fault shapes at least one answer.
  if (key == "answers" && *number > 0)
    fault.answers = *number;
  else if (key == "after")
    fault.afterLines = *number;
  else if (key == "delay")
    fault.delayMs = *number;
  else if (key == "bytes")
    fault.bytes = *number;
  else
    return "unknown or invalid fault setting '" + std::string(key) + "'";
  return std::nullopt;
}

// One option that takes a value.
std::optional<Error> ApplyOption(CoSimSetup& setup, unsigned& manyNames, std::string_view option,
                                 std::string_view value) {
  // The cursor has already split the value off. manyNames is handed back to the caller instead of
  // applied here, because the extra names must be appended after every --to-client and
  // --from-client has been seen.
  if (option == "--port") {
    const auto port = ParseNumber<unsigned>(value);
    // Refusing 0 keeps 0 meaning "no --port" for the required check after the loop.
    if (!port || *port < 1 || *port > 65535) return "--port needs a TCP port 1 to 65535";
    setup.options.port = static_cast<int>(*port);
  } else if (option == "--host") {
    setup.options.host = value;
  } else if (option == "--program") {
    setup.program = std::filesystem::path(value);
  } else if (option == "--first-line") {
    setup.options.firstLine = value;
  } else if (option == "--to-client") {
    // Each declaration option assigns the whole line, so the last of --to-client and
    // --extra-signals on the command line wins.
    setup.options.toClientDeclaration = value;
  } else if (option == "--from-client") {
    setup.options.fromClientDeclaration = value;
  } else if (option == "--many-names") {
    const auto count = ParseNumber<unsigned>(value);
    if (!count) return "--many-names needs a number";
    manyNames = *count;
  } else if (option == "--fault") {
    auto fault = ParsePeerFault(value);
    if (auto* error = std::get_if<Error>(&fault)) return "--fault: " + *error;
    // Each --fault appends, so faults keep their command-line order.
    setup.faults.push_back(std::get<PeerFault>(fault));
  } else {
    return "unknown option '" + std::string(option) + "'";
  }
  return std::nullopt;
}

}  // namespace

// The leading KIND goes through PeerFaultKindFromString into PeerFault::Of, which sets one answer.
// An unknown kind yields nullopt for ParseFaultText to handle. Example: "slow,answers=3,delay=20"
// gives Slow with answers 3 and delayMs 20.
std::variant<PeerFault, std::string> ParsePeerFault(std::string_view text) {
  const auto faultOf = [](std::string_view kind) -> std::optional<PeerFault> {
    const auto known = PeerFaultKindFromString(kind);
    return known ? std::optional(PeerFault::Of(*known)) : std::nullopt;
  };
  return ParseFaultText<PeerFault>(text, faultOf, ApplyFaultSetting);
}

std::variant<CoSimSetup, std::string> ParseCoSimCommandLine(
    std::span<const std::string_view> args) {
  CoSimSetup setup;
  setup.options.recordLines = false;  // a process has nobody to read the record
  unsigned manyNames = 0;
  ArgumentCursor cursor(args);
  while (!cursor.Done()) {
    const std::string_view option = cursor.NextOption();
    const bool help = option == "--help" || option == "-h";
    // These are the only options without a value, and both reject a value attached to the option
    // itself.
    if (help || option == "--extra-signals") {
      if (cursor.HasAttachedValue()) return std::string(option) + " takes no value";
      if (help) {
        setup.help = true;
      } else {
        setup.options.toClientDeclaration = kExtraToClient;
        setup.options.fromClientDeclaration = kExtraFromClient;
      }
      continue;
    }
    // A missing value is reported before ApplyOption runs, so an unknown option with nothing after
    // it reads "needs a value", not "unknown option".
    const auto value = cursor.Value();
    if (!value) return std::string(option) + " needs a value";
    if (auto error = ApplyOption(setup, manyNames, option, *value)) return *error;
  }
  // With --help the port check is skipped, so the usage text can be asked for without a port.
  if (!setup.help && setup.options.port == 0) return "--port is required";
  // The names are appended to whichever declarations were chosen last. Example: --many-names 2
  // turns "ToClient a" into "ToClient a n0 n1", and the FromClient line gets the same two names.
  for (unsigned i = 0; i < manyNames; ++i) {
    const std::string name = " n" + std::to_string(i);
    setup.options.toClientDeclaration += name;
    setup.options.fromClientDeclaration += name;
  }
  return setup;
}

std::string CoSimUsage() {
  return R"(Usage: vardek-cosim --port N [options]

The co-simulation peer: connects to the Vardek driver's co-simulation server (DebugType 1,
port = ComPort) and answers its line protocol from a simulated chip. Prints
"vardek-cosim connecting to HOST:PORT", then "vardek-cosim uart: PATH", the chip's serial port
on a pseudo-terminal; keeps trying until the driver listens, and ends
when the driver closes the connection, or on SIGINT or SIGTERM.

  --port N                 the driver's TCP port (required)
  --host ADDR              the driver's IPv4 address (default 127.0.0.1)
  --program FILE.hex       load an Intel HEX image into the code memory at start
  --first-line TEXT        the line sent after "Hello" (default "vardek-cosim 1")
  --to-client LINE         the ToClient declaration line
  --from-client LINE       the FromClient declaration line
  --extra-signals          declare extra signals in other orders, with extra blanks
  --many-names N           declare N more signals in each direction (n0, n1, ...)
  --fault KIND[,answers=N|all][,after=N][,delay=MS][,bytes=N]
                           shape answers; KIND is one of slow (repeat the last answer after
                           MS ms), empty, short (leave out unchanged trailing words),
                           silence (never answer), drop (close the connection), long (pad
                           the answer with undeclared words to N bytes, default 16 MiB);
                           after=N lets N value lines pass first (repeatable, applied in
                           order)
  -h, --help               this text
)";
}

}  // namespace vardek::sim
