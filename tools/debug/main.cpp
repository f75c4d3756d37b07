// vardek-debug: a command-line debugger that loads a Vardek driver and plays the host.
#include <signal.h>
#include <stdlib.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>

#include "debug/Console.h"
#include "debug/Debugger.h"
#include "debug/Interrupts.h"
#include "debug/Options.h"
#include "debug/TargetProcess.h"
#include "debug/TerminalOutput.h"
#include "debug/WorkFolder.h"
#include "hoststub/DriverLibrary.h"

namespace {

using namespace vardek::debug;

// Used both for the wait for the ready line and for the separate wait for the serial line.
constexpr std::chrono::seconds kEmulatorStartLimit{10};
// How long serialLine waits for the cosimulation peer to print its serial line.
constexpr std::chrono::seconds kPeerSerialLineLimit{5};
constexpr const char* kPrompt = "(vardek) ";
// Used when VARDEK_DEBUG_HISTORY_SIZE is unset, empty or not a valid number.
constexpr std::size_t kHistorySize = 1000;

// $VARDEK_DEBUG_HISTORY_SIZE lines of history (0: none), else kHistorySize.
std::size_t HistorySize() {
  const char* text = std::getenv("VARDEK_DEBUG_HISTORY_SIZE");
  if (text == nullptr || *text == '\0') return kHistorySize;
  char* end = nullptr;
  const unsigned long size = std::strtoul(text, &end, 10);
  // Only a whole decimal number up to one million is taken: "500" gives 500, while "50x" or
  // "2000000" fall back to 1000. "0" turns history off.
  return *end == '\0' && size <= 1'000'000 ? size : kHistorySize;
}

// Commands from -ex, then the batch file, then the terminal or standard input. Dialog forms and
// message boxes read from the same place, so a script answers them with its next lines.
class ScriptInput {
 public:
  // The -ex commands are queued and read front first, before any other source.
  ScriptInput(std::vector<std::string> first, std::optional<std::filesystem::path> batch)
      : pending_(first.begin(), first.end()), batchMode_(batch.has_value()) {
    if (batch) batch_.open(*batch);
    // batchError_ stays empty unless a batch file was named and could not be opened.
    batchError_ = batch && !batch_.is_open() ? std::strerror(errno) : "";
#if defined(_WIN32)
    // A batch file makes the run non-interactive even at a terminal, so message boxes take their
    // defaults.
    interactive_ = !batchMode_ && ::_isatty(0) != 0;
#else
    interactive_ = !batchMode_ && ::isatty(STDIN_FILENO) != 0;
#endif
  }
  bool batchOpen() const { return !batchMode_ || batch_.is_open(); }
  const std::string& batchError() const { return batchError_; }
  bool interactive() const { return interactive_; }
  bool batchMode() const { return batchMode_; }
  void UseConsole(Console* console) { console_ = console; }

  std::optional<std::string> Next(const std::string& prompt) {
    // Once an end signal is pending, every reader sees end of input.
    if (interrupts::EndRequested() != 0) return std::nullopt;
    std::string line;
    if (!pending_.empty()) {
      line = pending_.front();
      pending_.pop_front();
    } else if (batchMode_) {
      if (!std::getline(batch_, line)) return std::nullopt;
    } else if (interactive_ && console_ != nullptr) {
      // Console lines are returned without echo because the terminal already shows them; only
      // lines typed at the main prompt go into history.
      return console_->ReadLine(prompt, prompt == kPrompt);
    } else if (auto read = interrupts::ReadInputLine()) {
      line = std::move(*read);
    } else {
      return std::nullopt;
    }
    // Drops the '\r' left by CRLF line ends, which would otherwise become part of the command.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('#')) return line;  // comments are not echoed
    // Lines from -ex, the batch file or piped input are echoed after their prompt, so the output
    // shows what was answered.
    terminal::Out(prompt + line + "\n");
    return line;
  }

 private:
  std::deque<std::string> pending_;
  std::ifstream batch_;
  std::string batchError_;
  bool batchMode_;
  bool interactive_ = false;
  Console* console_ = nullptr;
};

// The processes started for one run; emulatorSerialLine is the serial path the built-in emulator
// reported, if it reported one.
struct Target {
  TargetProcess emulator;
  TargetProcess peer;
  std::optional<std::filesystem::path> emulatorSerialLine;
};

std::optional<std::string> StartBuiltInEmulator(Target& target, const DebugOptions& options,
                                                WorkFolder& work) {
  const auto program = FindTool("vardek-emu", VARDEK_EMU_PATH);
  std::vector<std::string> args{"--prefix", options.prefix.string(), "--port",
                                std::to_string(options.comPort)};
  args.insert(args.end(), options.emulatorArgs.begin(), options.emulatorArgs.end());
  if (auto error =
          TargetProcess::Start(target.emulator, program, args, work.File("vardek-emu.log")))
    return *error + "; give --port DEVICE for a real emulator";
  // Start counts as done only once the ready line appears within the limit.
  if (!target.emulator.WaitForLine("vardek-emu ready", kEmulatorStartLimit))
    return "the emulator stand-in did not start:\n" + target.emulator.Log();
  // The serial path is optional: if none appears within the limit, the run goes on without it.
  if (const auto line = target.emulator.LineAfter("vardek-emu uart: ", kEmulatorStartLimit))
    target.emulatorSerialLine = *line;
  std::printf("Emulator stand-in on COM%d (%s)\n", options.comPort, program.string().c_str());
  return std::nullopt;
}

// The callbacks capture target by reference, so target must outlive this setup and the Debugger
// holding it; RunDebugger keeps it in scope past the debugger's block.
LinkSetup MakeLinkSetup(const DebugOptions& options, Target& target, WorkFolder& work) {
  LinkSetup setup;
  setup.prefix = options.prefix;
  setup.project = options.project;
  setup.logCommands = options.logCommands;
  setup.goLimit = options.goLimit;
  // With cosimulation debugType is 1 and the cosim port is used; otherwise debugType is 0 with the
  // COM port.
  setup.debugType = options.cosim ? 1 : 0;
  setup.port = options.cosim ? options.cosimPort : options.comPort;
  if (options.cosim && options.peer) {
    // The driver listens when the session starts; the peer is started for each connect.
    setup.beforeConnect = [&target, log = work.File("vardek-cosim.log"),
                           port = options.cosimPort]() -> std::optional<std::string> {
      // A peer already running from an earlier connect is used again.
      if (target.peer.Running()) return std::nullopt;
      const auto program = FindTool("vardek-cosim", VARDEK_COSIM_PATH);
      std::error_code missing;
      // A missing peer program is not an error: the connect goes ahead and waits for a peer on the
      // port.
      if (!std::filesystem::is_regular_file(program, missing)) {
        std::printf("No vardek-cosim at %s; waiting for a peer on port %d\n",
                    program.string().c_str(), port);
        return std::nullopt;
      }
      return TargetProcess::Start(target.peer, program, {"--port", std::to_string(port)}, log);
    };
    // The serial line is asked of the peer only while it runs.
    setup.serialLine = [&target]() -> std::optional<std::filesystem::path> {
      if (!target.peer.Running()) return std::nullopt;
      return target.peer.LineAfter("vardek-cosim uart: ", kPeerSerialLineLimit);
    };
  } else if (!options.cosim && !options.port) {
    // Only the built-in emulator gives a serial line here; a real --port device gives none.
    setup.serialLine = [&target]() { return target.emulatorSerialLine; };
  }
  return setup;
}

int RunDebugger(const DebugOptions& options) {
#if defined(_WIN32)
  // Without a prefix the driver's paths are the system's own.
  if (!options.prefix.empty()) ::_putenv_s("VARDEK_PREFIX", options.prefix.string().c_str());
#else
  ::setenv("VARDEK_PREFIX", options.prefix.c_str(), 1);
#endif
  // Made before any process starts, since their logs go into it.
  auto made = WorkFolder::Create();
  if (const auto* error = std::get_if<std::string>(&made)) {
    std::fprintf(stderr, "vardek-debug: %s\n", error->c_str());
    return 1;
  }
  // Goes after the processes that write into it have ended.
  WorkFolder& work = std::get<WorkFolder>(made);
  // cleanup stops the peer before the emulator, and every early return below calls it first.
  Target target;
  auto cleanup = [&] {
    target.peer.Stop();
    target.emulator.Stop();
  };
  // A real device given with --port is linked under the prefix. Without one, and without
  // cosimulation, the built-in emulator stands in. With cosimulation nothing is started here,
  // since the peer starts at connect time.
  if (options.port) {
    if (auto error = LinkComPort(options.prefix, options.comPort, *options.port)) {
      std::fprintf(stderr, "vardek-debug: %s\n", error->c_str());
      cleanup();
      return 1;
    }
  } else if (!options.cosim) {
    if (auto error = StartBuiltInEmulator(target, options, work)) {
      std::fprintf(stderr, "vardek-debug: %s\n", error->c_str());
      cleanup();
      return 1;
    }
  }
  std::string loadError;
  auto driver = vardek::hoststub::DriverLibrary::Load(options.driver, false, &loadError);
  if (!driver) {
    std::fprintf(stderr, "vardek-debug: cannot load %s: %s\n", options.driver.string().c_str(),
                 loadError.c_str());
    cleanup();
    return 1;
  }
  ScriptInput input(options.commands, options.batch);
  // A batch file that cannot be opened ends the run with status 1 rather than falling back to the
  // terminal.
  if (!input.batchOpen()) {
    std::fprintf(stderr, "vardek-debug: cannot open the batch file %s: %s\n",
                 options.batch->string().c_str(), input.batchError().c_str());
    cleanup();
    return 1;
  }
  std::unique_ptr<Console> console;
  if (input.interactive()) {
    // The history file goes in HOME, or in the current folder when HOME is unset.
    const char* home = std::getenv("HOME");
    console = std::make_unique<Console>(
        std::filesystem::path(home != nullptr ? home : ".") / ".vardek-debug-history",
        HistorySize());
    input.UseConsole(console.get());
  }
  bool failed = false;
  {
    // The debugger reads through the same ScriptInput, so dialogs it shows take the next script
    // lines.
    Debugger debugger(
        *driver, MakeLinkSetup(options, target, work),
        [&input](const std::string& prompt) { return input.Next(prompt); }, input.interactive());
    std::printf("vardek-debug: driver %s, prefix %s\n", options.driver.string().c_str(),
                options.prefix.string().c_str());
    if (options.uart) {
      // A serial device that cannot be used ends the run with status 1.
      if (auto error = debugger.UseSerialDevice(*options.uart, options.uartBaud)) {
        std::fprintf(stderr, "vardek-debug: --uart: %s\n", error->c_str());
        cleanup();
        return 1;
      }
    }
    debugger.SetUp();
    if (options.program) {
      std::error_code missing;
      // A missing program file only warns; the path is passed on regardless.
      if (!std::filesystem::is_regular_file(*options.program, missing))
        std::fprintf(stderr, "vardek-debug: warning: no file %s\n",
                     options.program->string().c_str());
      debugger.UseProgram(*options.program);
    }
    // Completion names are refreshed after setup and after each command, so they follow what the
    // debugger reports.
    if (console) console->SetSymbols(debugger.SymbolNames());
    while (!debugger.quitRequested()) {
      const auto line = input.Next(kPrompt);
      if (!line) {
        if (input.interactive()) terminal::Out("\n");  // the shell's prompt on a line of its own
        break;
      }
      const bool ok = debugger.Execute(*line);
      if (console) console->SetSymbols(debugger.SymbolNames());
      // In batch mode the first failing command stops the script and makes the exit status 1; an
      // interactive session goes on.
      if (!ok && input.batchMode()) {
        failed = true;
        break;
      }
    }
    // Finish runs inside the block, so it comes before the debugger is destroyed and before the
    // driver is unloaded.
    debugger.Finish();
  }
  // The driver is released before the helper processes are stopped.
  driver.reset();
  cleanup();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write fails and is reported, rather than ending the run.
  ::signal(SIGXFSZ, SIG_IGN);
#endif
  // Installed before the options are read, so signals during startup already meet these handlers.
  interrupts::Install();
  const DefaultPaths defaults{VARDEK_DEFAULT_DRIVER_5V, VARDEK_DEFAULT_DRIVER_3V3};
  auto parsed = ParseDebugOptions(argc, argv, defaults);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    // Option errors exit with 2, apart from the 1 used for failures during the run.
    return 2;
  }
  const auto& options = std::get<DebugOptions>(parsed);
  if (options.help) {
    std::printf("%s\nCommands (type help in the debugger):\n", options.helpText.c_str());
    // Each command is listed with its usage padded to 36 columns.
    for (const CommandInfo& info : CommandTable())
      std::printf("  %-36s %s\n", std::string(info.usage).c_str(),
                  std::string(info.summary).c_str());
    return 0;
  }
  // Stays 1 if RunDebugger throws.
  int status = 1;
  try {
    status = RunDebugger(options);
  } catch (const std::exception& error) {
    // The target processes ended as their owners went.
    std::fprintf(stderr, "vardek-debug: internal error: %s\n", error.what());
  }
  // If an end signal arrived, FinishEnd raises it again so the process ends by that signal;
  // otherwise status is returned.
  interrupts::FinishEnd();
  return status;
}
