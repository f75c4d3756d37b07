/*
 * Turns the vardek-emu argument list into an EmulatorSetup or an error text. Options are looked up
 * in two static tables, FlagOptions for those without a value and ValueOptions for those with one.
 * Each entry is a handler that fills the setup, and value handlers may return an error.
 * ParseEmulatorCommandLine walks the arguments with an ArgumentCursor, tries the flag table first,
 * and stops at the first error. A --fault value goes through ParseFault, which supplies the kind
 * lookup and ApplyFaultSetting to the shared ParseFaultText.
 */
#include "sim/emu/CommandLine.h"

#include <cstdlib>
#include <functional>
#include <map>

#include "sim/common/CommandLine.h"

namespace vardek::sim {
namespace {

using Error = std::string;

// An unset or empty VARDEK_PREFIX falls back to HOME/.vardek. With no usable HOME it falls back to
// the relative path .vardek, which resolves against the working directory.
std::filesystem::path DefaultPrefix() {
  if (const char* prefix = std::getenv("VARDEK_PREFIX"); prefix && *prefix) return prefix;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".vardek";
  return ".vardek";
}

// Each key validates its own value, so an unknown key is reported as unknown whatever its value.
// answers=0 is refused explicitly.
std::optional<Error> ApplyFaultSetting(Fault& fault, std::string_view key, std::string_view value) {
  if (key == "answers") {
    if (value == "all") {
      fault.answers = Fault::kAllFollowing;
      return std::nullopt;
    }
    const auto answers = ParseNumber<unsigned>(value);
    if (!answers || *answers == 0) return "answers must be a positive number or 'all'";
    fault.answers = *answers;
  } else if (key == "command") {
    // The error text gives 0 to 255, the range of the uint8_t that ParseNumber is asked for.
    const auto command = ParseNumber<std::uint8_t>(value);
    if (!command) return "command must be a code 0 to 255";
    fault.command = *command;
  } else if (key == "after") {
    const auto after = ParseNumber<std::size_t>(value);
    if (!after) return "after must be a byte count";
    fault.truncateAfter = *after;
  } else {
    return "unknown fault setting '" + std::string(key) + "'";
  }
  return std::nullopt;
}

using ValueHandler = std::function<std::optional<Error>(EmulatorSetup&, std::string_view)>;
using FlagHandler = std::function<void(EmulatorSetup&)>;

// Builds one handler for any unsigned FlashBehaviour field through a member pointer, so the three
// busy and delay counts share their parsing. The error quotes the text, not the option.
ValueHandler FlashCount(unsigned FlashBehaviour::*field) {
  return [field](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
    const auto value = ParseNumber<unsigned>(text);
    if (!value) return "not a number: " + std::string(text);
    setup.flash.*field = *value;
    return std::nullopt;
  };
}

// The table is built once on the first call and returned by reference. Lookup is by exact option
// text.
const std::map<std::string_view, ValueHandler>& ValueOptions() {
  static const std::map<std::string_view, ValueHandler> options{
      {"--prefix",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         setup.options.prefix = std::filesystem::path(text);
         return std::nullopt;
       }},
      {"--port",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         const auto port = ParseNumber<int>(text);
         // Only a lower bound is checked; any positive int is taken as a COM port number.
         if (!port || *port < 1) return "--port needs a COM port number of 1 or more";
         setup.options.comPort = *port;
         return std::nullopt;
       }},
      {"--baud",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         const auto baud = ParseNumber<unsigned>(text);
         if (!baud) return "--baud needs a rate in bit/s (0: unpaced)";
         setup.options.baudRate = *baud;
         return std::nullopt;
       }},
      {"--program",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         setup.program = std::filesystem::path(text);
         return std::nullopt;
       }},
      {"--connect-answer",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         const auto state = ParseNumber<std::uint8_t>(text);
         if (!state) return "--connect-answer needs a state 0 to 255";
         // connectAnswer stays empty unless this option is given.
         setup.connectAnswer = *state;
         return std::nullopt;
       }},
      {"--fault",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         auto fault = ParseFault(text);
         if (auto* error = std::get_if<Error>(&fault)) return "--fault: " + *error;
         setup.faults.push_back(std::get<Fault>(fault));
         return std::nullopt;
       }},
      {"--corrupt-flash",
       [](EmulatorSetup& setup, std::string_view text) -> std::optional<Error> {
         const auto address = ParseNumber<std::uint16_t>(text);
         if (!address) return "--corrupt-flash needs a code address 0 to 0xFFFF";
         setup.corruptFlashByte = *address;
         return std::nullopt;
       }},
      {"--erase-busy-reads", FlashCount(&FlashBehaviour::eraseBusyStatusReads)},
      {"--program-busy-reads", FlashCount(&FlashBehaviour::programBusyStatusReads)},
      {"--done-delay-reads", FlashCount(&FlashBehaviour::transferDoneDelayReads)},
  };
  return options;
}

const std::map<std::string_view, FlagHandler>& FlagOptions() {
  static const std::map<std::string_view, FlagHandler> options{
      {"--help", [](EmulatorSetup& setup) { setup.help = true; }},
      {"-h", [](EmulatorSetup& setup) { setup.help = true; }},
      {"--connected", [](EmulatorSetup& setup) { setup.connected = true; }},
      {"--dead", [](EmulatorSetup& setup) { setup.options.deadPort = true; }},
      {"--transfer-never-done", [](EmulatorSetup& setup) { setup.flash.transferNeverDone = true; }},
      {"--write-enable-never-latches",
       [](EmulatorSetup& setup) { setup.flash.writeEnableNeverLatches = true; }},
  };
  return options;
}

}  // namespace

std::variant<Fault, std::string> ParseFault(std::string_view text) {
  const auto faultOf = [](std::string_view kind) -> std::optional<Fault> {
    const auto known = FaultKindFromString(kind);
    return known ? std::optional(Fault::Of(*known)) : std::nullopt;
  };
  return ParseFaultText<Fault>(text, faultOf, ApplyFaultSetting);
}

std::variant<EmulatorSetup, std::string> ParseEmulatorCommandLine(
    std::span<const std::string_view> args) {
  EmulatorSetup setup;
  // The default is set before the loop, so --prefix replaces it.
  setup.options.prefix = DefaultPrefix();
  setup.options.recordRequests = false;  // a process has nobody to read the record
  ArgumentCursor cursor(args);
  while (!cursor.Done()) {
    const std::string_view option = cursor.NextOption();
    // A name in both tables would be taken as a flag. The flag table rejects a value attached to
    // the option itself.
    if (const auto flag = FlagOptions().find(option); flag != FlagOptions().end()) {
      if (cursor.HasAttachedValue()) return std::string(option) + " takes no value";
      flag->second(setup);
      continue;
    }
    const auto handler = ValueOptions().find(option);
    // An unknown option is reported before a value is read, so it is named even when nothing
    // follows it.
    if (handler == ValueOptions().end()) return "unknown option '" + std::string(option) + "'";
    const auto value = cursor.Value();
    if (!value) return std::string(option) + " needs a value";
    if (auto error = handler->second(setup, *value)) return *error;
  }
  // No option is required here, so an empty argument list is a valid setup.
  return setup;
}

std::string EmulatorUsage() {
  return R"(Usage: vardek-emu [--prefix DIR] [--port N] [options]

Stands in for the Vardek emulator hardware: opens a pseudo-terminal, links it as
DIR/dosdevices/comN and answers every emulator command from a simulated chip until
SIGINT or SIGTERM. Prints one line "vardek-emu ready: slave PATH link PATH" once serving, then
"vardek-emu uart: PATH", the chip's serial port on a second pseudo-terminal.

  --prefix DIR                  prefix folder (default $VARDEK_PREFIX, else ~/.vardek)
  --port N                      COM port number of the link (default 1)
  --baud B                      pace the line at B bit/s both ways, 10 bits per byte (default 0: unpaced)
  --program FILE.hex            load an Intel HEX image into the flash at start
  --connected                   start with a non-zero connect state, as after an earlier connect
  --connect-answer S            answer every connect command with state S
  --dead                        read requests but never answer (a dead port)
  --fault KIND[,answers=N|all][,command=C][,after=N]
                                damage answers; KIND is one of bad-crc, missing-start,
                                oversized-length, not-done, circuit-failure, truncated,
                                silence, hang-up, damaged-start, damaged-length
                                (repeatable, applied in order)
  --corrupt-flash ADDR          the flash byte at ADDR stays erased (0xFF) when programmed
  --erase-busy-reads N          the flash reports busy for N status reads after a chip erase
  --program-busy-reads N        ... after a byte program
  --done-delay-reads N          SPIFCTRL shows a transfer not done for N reads
  --transfer-never-done         SPIFCTRL never shows a transfer done
  --write-enable-never-latches  write enable is accepted but never latches
  -h, --help                    this text
)";
}

}  // namespace vardek::sim
