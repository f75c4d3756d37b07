#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vardek::debug {

// What vardek-debug was asked to do on its command line.
struct DebugOptions {
  std::filesystem::path driver;                  // the deliverable to load
  std::filesystem::path prefix;                  // $VARDEK_PREFIX, else ~/.vardek
  std::filesystem::path project;                 // folder of the command log and the project file
  std::optional<std::filesystem::path> program;  // FILE.hex: symbols now, load's default
  std::optional<std::filesystem::path> port;     // a device: no built-in stand-in
  std::optional<std::filesystem::path> uart;     // the device of the target's serial port
  unsigned uartBaud = 9600;
  int comPort = 3;  // the COM number the driver is configured with
  bool cosim = false;
  int cosimPort = 4711;
  bool peer = true;          // start vardek-cosim with --cosim
  bool logCommands = false;  // LogCmd=1: the driver writes its command log
  std::optional<std::filesystem::path> batch;
  std::vector<std::string> commands;      // -ex, in order, before the batch file
  std::vector<std::string> emulatorArgs;  // passed on to the built-in vardek-emu
  std::chrono::milliseconds goLimit{0};   // a go stops itself after this; 0 never
  bool help = false;
  std::string helpText;
};

struct DefaultPaths {
  std::filesystem::path driver5V;
  std::filesystem::path driver3V3;
};

// Parses argv with CLI11; the message (usage or error) when it should not run. "-ex" is
// accepted as gdb spells it.
std::variant<DebugOptions, std::string> ParseDebugOptions(int argc, const char* const* argv,
                                                          const DefaultPaths& defaults);

}  // namespace vardek::debug
