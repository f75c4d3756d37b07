#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "debug/Symbols.h"

namespace vardek::debug {

enum class CommandKind {
  Help, Connect, Disconnect, Load, Break, Delete, Enable, Disable, InfoBreak, Go, Step, Stop,
  Regs, SetReg, Examine, Write, Print, Reset, History, Settings, Options, FlashSetup, Quit,
  Uart,
};

// A place as the user wrote it: "SPACE:WHERE" or "WHERE", WHERE a number or a symbol.
struct Location {
  std::optional<Space> space;
  std::string where;
};

struct Command {
  CommandKind kind = CommandKind::Help;
  std::string text;                    // file, register, symbol, help topic or serial bytes
  std::optional<Location> location;
  std::optional<std::uint32_t> count;  // x COUNT, step N, break passes N
  std::string action;                  // break ... do "CMD"
  std::vector<std::uint32_t> values;   // bytes to write, breakpoint numbers, a register value
};

struct CommandInfo {
  std::string_view name;
  std::string_view usage;
  std::string_view summary;
  std::string_view example;  // a line that works as typed
  std::string_view aliases;  // other names, blank-separated
};
std::span<const CommandInfo> CommandTable();
// The command named by name or one of its aliases.
const CommandInfo* FindCommandInfo(std::string_view name);
// Every command name and alias.
std::vector<std::string> CommandNames();

// Splits at blanks; double quotes group, with \" and \\ inside. Error on an open quote.
std::variant<std::vector<std::string>, std::string> Tokenize(std::string_view line);
// 0x1F, 1Fh or decimal.
std::optional<std::uint32_t> ParseNumber(std::string_view text);
std::variant<Location, std::string> ParseLocation(std::string_view text);
// An empty line or a comment gives nullopt in the first alternative.
std::variant<std::optional<Command>, std::string> ParseCommand(std::string_view line);

}  // namespace vardek::debug
