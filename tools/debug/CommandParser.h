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
  Help,
  Connect,
  Disconnect,
  Load,
  Break,
  Delete,
  Enable,
  Disable,
  InfoBreak,
  Go,
  Step,
  Stop,
  Regs,
  SetReg,
  Examine,
  Write,
  Source,
  Reset,
  History,
  Settings,
  Options,
  FlashSetup,
  Quit,
  Uart,
};

// A place as the user wrote it: "SPACE:WHERE" or "WHERE", WHERE a number or a symbol; code
// places also "FILE:LINE", "LINE" and "*ADDRESS" (kept whole in where).
struct Location {
  std::optional<Space> space;
  std::string where;
};

struct Command {
  CommandKind kind = CommandKind::Help;
  std::string text;  // file, register, help topic, serial bytes, or the
                     // command word of a Source or Step command
  std::optional<Location> location;
  std::optional<std::uint32_t> count;  // x COUNT, step N, break passes N
  std::string action;                  // break ... do "CMD"
  std::vector<std::uint32_t> values;   // bytes to write, breakpoint numbers, a register value
  std::string condition;               // break ... if EXPR
  bool temporary = false;              // tbreak
  std::string arguments;               // the rest of the line, as typed, for the source commands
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
// Commands whose arguments are C expressions or source places: the rest of their line is kept
// as typed (print/x a[i] + 1, list compute.c:20, x/8i main).
bool TakesRawArguments(std::string_view word, std::string_view next);

// Splits at blanks; double quotes group, with \" and \\ inside. Error on an open quote.
std::variant<std::vector<std::string>, std::string> Tokenize(std::string_view line);
// 0x1F, 1Fh or decimal.
std::optional<std::uint32_t> ParseNumber(std::string_view text);
std::variant<Location, std::string> ParseLocation(std::string_view text);
// An empty line or a comment gives nullopt in the first alternative.
std::variant<std::optional<Command>, std::string> ParseCommand(std::string_view line);

}  // namespace vardek::debug
