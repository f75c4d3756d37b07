/*
 * Runs a program in ucsim's s51 and parses its console output into one MachineState per breakpoint
 * stop. RunS51 writes a command script that loads the program, zeroes internal and external RAM
 * and, for each stop, runs and dumps iram, sfr, xram and state. RunS51Commands runs that script
 * through the shell under a timeout and returns the captured text. OutputReader walks that text
 * forward only, so ReadStop must consume each stop's sections in the order the script asks for
 * them.
 */
#include "tests/sim/reference/S51.h"

#include <bit>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "sim/model/Sfr.h"
#include "tests/support/TempFolder.h"

namespace vardek::sim::reference {
namespace {

// An empty value is taken as s51 not installed (see RunS51Commands).
constexpr const char* kS51 = VARDEK_S51_PATH;
// Generous: s51 takes well under a second alone, but a loaded CI machine can stretch it.
constexpr int kTimeoutSeconds = 90;

std::string Hex(unsigned value) {
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

// Walks s51's output, in which every command is echoed before what it prints.
class OutputReader {
 public:
  explicit OutputReader(const std::string& text) {
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines_.push_back(line);
  }

  // Moves past the next line that starts with `prefix` and returns it; empty when there is none.
  std::string_view SkipTo(std::string_view prefix) {
    // Lines skipped on the way are consumed too, so a later search never sees them.
    while (next_ < lines_.size()) {
      const std::string& line = lines_[next_++];
      if (line.starts_with(prefix)) return line;
    }
    return {};
  }

  // The bytes of `count` dump lines ("0x00 01 02 ... ascii").
  bool ReadDump(std::size_t count, std::vector<std::uint8_t>& bytes) {
    // The first token of a line is its address and is ignored, as is the text after the 16 byte
    // columns. A missing line, or a token that is not two hex digits, fails the read.
    for (std::size_t i = 0; i < count; ++i) {
      if (next_ >= lines_.size()) return false;
      std::istringstream line(lines_[next_++]);
      std::string address;
      line >> address;
      for (int column = 0; column < 16; ++column) {
        std::string token;
        line >> token;
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(token.data(), token.data() + token.size(), value, 16);
        if (error != std::errc{} || token.size() != 2) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
      }
    }
    return true;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// from_chars skips no whitespace, so the number must follow the marker directly. For "Stop at
// 0x0062 ..." with base 16 this gives 0x62. Empty text finds no marker and gives nullopt.
std::optional<unsigned long long> NumberAfter(std::string_view text, std::string_view marker,
                                              int base) {
  const std::size_t at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const char* first = text.data() + at + marker.size();
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, base);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// Reads one stop's section: the stop line, 16 dump lines for iram (256 bytes), then 8 for SFRs
// 0x80-0xFF, then 0x1000 for xram (65536 bytes), then the time line.
std::string ReadStop(OutputReader& reader, std::uint16_t breakpoint, MachineState& state) {
  const std::string_view stop = reader.SkipTo("Stop at 0x");
  if (stop.empty()) return "s51 did not stop (no \"Stop at\" line)";
  if (stop.find("Breakpoint") == std::string_view::npos)
    return "s51 stopped for another reason: " + std::string(stop);
  const auto pc = NumberAfter(stop, "Stop at 0x", 16);
  if (!pc || *pc != breakpoint) return "s51 stopped elsewhere: " + std::string(stop);
  state.pc = static_cast<std::uint16_t>(*pc);

  std::vector<std::uint8_t> iram;
  if (reader.SkipTo("dump /h iram").empty() || !reader.ReadDump(16, iram))
    return "unreadable iram dump";
  std::copy(iram.begin(), iram.end(), state.iram.begin());
  std::vector<std::uint8_t> sfrs;
  if (reader.SkipTo("dump /h sfr").empty() || !reader.ReadDump(8, sfrs))
    return "unreadable sfr dump";
  // The sfr dump starts at 0x80, so ACC at 0xE0 is sfrs[0x60].
  for (const auto address : ComparedSfrs()) state.sfrs[address] = sfrs[address - 0x80u];
  // s51 keeps a P bit written into PSW until ACC next changes; the chip derives P from ACC at all
  // times.
  const auto parity = static_cast<std::uint8_t>(std::popcount(state.sfrs[sfr::kAcc]) & 1);
  // For example, ACC 0x03 has two set bits, so P is cleared whatever s51 shows.
  state.sfrs[sfr::kPsw] =
      static_cast<std::uint8_t>((state.sfrs[sfr::kPsw] & ~sfr::psw::kP) | parity);
  std::vector<std::uint8_t> xram;
  if (reader.SkipTo("dump /h xram").empty() || !reader.ReadDump(0x1000, xram))
    return "unreadable xram dump";
  state.xram = std::move(xram);
  // The clock count in parentheses is divided by 12 clocks per machine cycle: 2400 clocks give 200
  // cycles. A missing line makes SkipTo return empty and NumberAfter fail.
  const auto clocks = NumberAfter(reader.SkipTo("Total time since last reset"), "sec (", 10);
  if (!clocks) return "no clock count in s51's state";
  state.machineCycles = *clocks / 12;
  return {};
}

}  // namespace

S51Output RunS51Commands(const std::string& commands) {
  if (std::string_view(kS51).empty())
    return {{}, "s51 is not installed (package sdcc-ucsim; scripts/install-deps.sh)"};
  // The folder is held in an optional so that a failure to create it becomes an error result
  // rather than an exception.
  std::optional<vardek::test::TempFolder> directory;
  try {
    directory.emplace("vardek-s51");
  } catch (const std::filesystem::filesystem_error&) {
    return {{}, "cannot create a temporary directory"};
  }
  const auto commandFile = directory->path() / "commands";
  const auto outputFile = directory->path() / "output";
  std::ofstream(commandFile) << commands;
  // timeout ends s51 after kTimeoutSeconds. Standard input is /dev/null so s51 cannot wait on the
  // console, and stderr goes into the same output file.
  const std::string shell = "timeout " + std::to_string(kTimeoutSeconds) + " '" + kS51 +
                            "' -t 8052 -q -b -C '" + commandFile.string() + "' </dev/null >'" +
                            outputFile.string() + "' 2>&1";
  // A nonzero status, including one caused by the timeout, still returns whatever output was
  // written, along with the error.
  const int status = std::system(shell.c_str());
  std::ifstream output(outputFile);
  std::ostringstream text;
  text << output.rdbuf();
  if (status != 0)
    return {text.str(), "s51 failed or timed out (status " + std::to_string(status) + ")"};
  return {text.str(), {}};
}

ReferenceRun RunS51(const std::filesystem::path& program, std::uint16_t breakpoint, int stops) {
  if (!std::filesystem::exists(program))
    return {{}, "program not built: " + program.string() + " (is sdcc installed?)"};
  std::ostringstream commands;
  // The zero fills match RunModel's start from zeroed RAM.
  commands << "file \"" << program.string() << "\"\n"
           << "fill iram 0 0xff 0\n"
           << "fill xram 0 0xffff 0\n"
           << "break " << Hex(breakpoint) << "\n";
  for (int i = 0; i < stops; ++i) {
    // The order of these dumps must match ReadStop. Each dump prints 16 bytes per line.
    commands << "run\n"
             << "dump /h iram 0x00 0xff 16\n"
             << "dump /h sfr 0x80 0xff 16\n"
             << "dump /h xram 0x0000 0xffff 16\n"
             << "state\n";
  }
  commands << "quit\n";
  const S51Output output = RunS51Commands(commands.str());
  if (!output.error.empty()) return {{}, output.error};

  ReferenceRun run;
  OutputReader reader(output.text);
  // A parse failure at any stop drops the stops already read and reports the stop number counted
  // from 1.
  for (int i = 0; i < stops; ++i) {
    MachineState state;
    if (std::string error = ReadStop(reader, breakpoint, state); !error.empty()) {
      return {{}, "stop " + std::to_string(i + 1) + ": " + error};
    }
    run.stops.push_back(std::move(state));
  }
  return run;
}

}  // namespace vardek::sim::reference
