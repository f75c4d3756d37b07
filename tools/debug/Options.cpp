/*
 * Builds the CLI11 parser for vardek-debug and parses the arguments into DebugOptions. It then
 * checks the combinations the parser cannot express and fills in the defaults for the driver,
 * prefix and project. For help it returns options with help set and the help text. A parse error
 * or a conflict returns a message string instead.
 */
#include "debug/Options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vardek::debug {
namespace {

// The order is a non-empty VARDEK_PREFIX, then on Windows an empty path, then $HOME/.vardek, and
// last a relative .vardek in the current folder.
std::filesystem::path DefaultPrefix() {
  if (const char* prefix = std::getenv("VARDEK_PREFIX"); prefix != nullptr && *prefix != '\0')
    return prefix;
#if defined(_WIN32)
  return {};  // the system's own drives
#endif
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".vardek";
  return ".vardek";
}

// A year: far beyond any run a user waits for, and its milliseconds fit the limit's count.
constexpr double kMaxGoSeconds = 365.0 * 24 * 3600;

// A go limit the millisecond count can hold: not negative, finite, at most a year.
const CLI::Validator kGoSeconds(
    [](std::string& text) -> std::string {
      // strtod parses the text; end shows how far it got.
      char* end = nullptr;
      const double seconds = std::strtod(text.c_str(), &end);
      // This rejects text with nothing parsed, trailing characters such as "5s", NaN or infinity,
      // negatives, and anything above 31536000 seconds.
      if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
          seconds > kMaxGoSeconds)
        return "SECONDS must be a number from 0 to " +
               std::to_string(static_cast<long>(kMaxGoSeconds));
      // An empty string tells CLI11 that the value is valid.
      return {};
    },
    "SECONDS");

}  // namespace

std::variant<DebugOptions, std::string> ParseDebugOptions(int argc, const char* const* argv,
                                                          const DefaultPaths& defaults) {
  std::vector<std::string> args;
  // Only the exact word "-ex" is rewritten, so gdb's spelling reaches the --ex option.
  for (int i = argc - 1; i >= 1; --i)  // CLI11 takes them in reverse order
    args.push_back(std::string(argv[i]) == "-ex" ? "--ex" : argv[i]);

  DebugOptions options;
  // The plain strings and flags stay empty or false when their option is not given, and they are
  // turned into optional paths after the parse.
  bool use3V3 = false;
  std::string driver, prefix, project, program, port, uart, batch;
  double goSeconds = 0;
  CLI::App app{
      "vardek-debug: a command-line debugger for Vardek targets. It loads the driver and plays "
      "the host debugger. Without --port or --cosim it starts the built-in emulator stand-in on "
      "a pseudo-terminal, so no hardware is needed.",
      "vardek-debug"};
  app.add_option("program", program,
                 "Intel HEX file: its symbols (.cdb or .map beside it) now, "
                 "the default of load");
  app.add_option("--driver", driver, "the driver library (default: the built Vardek_5V)");
  app.add_flag("--3v3", use3V3, "use the 3.3 V driver, Vardek_3V3");
  app.add_option("--prefix", prefix,
                 "prefix of the driver's Windows paths (default "
                 "$VARDEK_PREFIX, else ~/.vardek)");
  app.add_option("--project", project,
                 "project folder: command log and project file "
                 "(default: the current folder)");
  app.add_option("--port", port, "a serial device with the emulator; linked as COM<N>");
  app.add_option("--uart", uart,
                 "the serial device of the target's UART (a stand-in offers its "
                 "own): its output is shown as it comes, uart \"TEXT\" writes to it");
  // Only the listed standard rates are accepted.
  app.add_option("--uart-baud", options.uartBaud, "bit/s of --uart (default 9600)")
      ->check(CLI::IsMember(
          {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}));
  app.add_option("--com", options.comPort, "the COM number to configure (default 3)")
      ->check(CLI::Range(1, 128));
  app.add_flag("--cosim", options.cosim, "use the co-simulation link (DebugType 1)");
  app.add_option("--cosim-port", options.cosimPort, "TCP port of the co-simulation link")
      ->check(CLI::Range(1, 65535));
  // The "!" makes this flag store false into peer when given, so peer stays true by default.
  app.add_flag("!--no-peer", options.peer, "with --cosim: start no vardek-cosim peer");
  app.add_flag("--log", options.logCommands, "have the driver write its command log");
  app.add_option("--batch", batch,
                 "run the commands of FILE and leave; stops at the first "
                 "failing command with exit status 1");
  app.add_option("--ex", options.commands, "run CMD first (repeatable; also -ex CMD)");
  // Each --emu-arg takes exactly one value, so a following positional argument is not taken as a
  // second value.
  app.add_option(
         "--emu-arg", options.emulatorArgs,
         "pass ARG to the built-in vardek-emu (repeatable), e.g. --emu-arg=--corrupt-flash=0x70")
      ->allow_extra_args(false);
  app.add_option("--go-timeout", goSeconds, "stop a go after SECONDS (default: never)")
      ->check(kGoSeconds);
  // With Windows-style options off, an argument beginning with "/" stays a positional value, such
  // as a path, and is not read as an option.
  app.allow_windows_style_options(false);
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    options.help = true;
    options.helpText = app.help();
    return options;
  } catch (const CLI::ParseError& error) {
    return std::string(error.what()) + "\nRun with --help for more information.";
  }
  // These conflicts are checked after the parse and return a message instead of options.
  if (!port.empty() && options.cosim) return std::string("--port and --cosim exclude each other");
  if (!driver.empty() && use3V3) return std::string("--driver and --3v3 exclude each other");
  // --driver wins; otherwise --3v3 picks between the two built defaults.
  options.driver = !driver.empty() ? std::filesystem::path(driver)
                                   : (use3V3 ? defaults.driver3V3 : defaults.driver5V);
  options.prefix = prefix.empty() ? DefaultPrefix() : std::filesystem::path(prefix);
  options.project =
      project.empty() ? std::filesystem::current_path() : std::filesystem::path(project);
  if (!program.empty()) options.program = program;
  if (!port.empty()) options.port = port;
  if (!uart.empty()) options.uart = uart;
#if defined(_WIN32)
  // The COM ports are the system's: --port COM<N> chooses one.
  if (!port.empty()) {
    // Strips a leading "\\.\", so "\\.\COM12" and "COM12" both give port 12. Only "COM" or "com"
    // is accepted, with a number from 1 to 255, and the result replaces the --com value.
    std::string name = port.rfind("\\\\.\\", 0) == 0 ? port.substr(4) : port;
    int number = 0;
    if (name.size() < 4 || (name.compare(0, 3, "COM") != 0 && name.compare(0, 3, "com") != 0) ||
        std::sscanf(name.c_str() + 3, "%d", &number) != 1 || number < 1 || number > 255)
      return "--port: a COM port such as COM5, not " + port;
    options.comPort = number;
  }
#endif
  if (!batch.empty()) options.batch = batch;
  // For example, 2.5 seconds becomes 2500 ms, and the default 0 keeps the meaning of no limit.
  options.goLimit = std::chrono::milliseconds(static_cast<long long>(goSeconds * 1000));
  return options;
}

}  // namespace vardek::debug
