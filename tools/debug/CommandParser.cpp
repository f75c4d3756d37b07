/*
 * Turns one line of debugger input into a Command or an error text, and holds the table of command
 * names, usage lines, help, examples and aliases. ParseCommand first checks the leading word:
 * commands whose arguments are expressions or free text go out whole as a Source command. Other
 * lines are tokenized, with double quotes and two escapes; uart is parsed again from the raw line
 * to keep its text intact, and every other command is dispatched by name in ParseTokens. Numbers
 * are decimal, 0x hex or trailing-h hex.
 */
#include "debug/CommandParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "debug/SerialText.h"
#include "debug/Suggestions.h"

namespace vardek::debug {
namespace {

using Error = std::string;
using Tokens = std::vector<std::string>;

// The array size must equal the row count. Aliases are separated by single blanks and are found by
// FindCommandInfo and CommandNames, and Usage quotes the usage strings in its error texts.
constexpr std::array<CommandInfo, 44> kCommands{{
    {"help", "help [COMMAND]", "list the commands, or explain one", "help break", "h"},
    {"connect", "connect", "start a debug session with the target", "connect", ""},
    {"disconnect", "disconnect", "end the debug session", "disconnect", ""},
    {"load", "load [FILE.hex]",
     "erase, program and verify the flash with an Intel HEX file "
     "(default: the one given at start)",
     "load build/examples/sensors.ihx", ""},
    {"break", "break LOC [passes N] [if EXPR] [do \"CMD\"]",
     "stop at a code location: a function, FILE:LINE, LINE, *ADDRESS or a number; with passes N "
     "at its Nth hit; with if, only when EXPR is true; with do, run CMD at each hit and go on",
     "break record if channel == 2", "b"},
    {"tbreak", "tbreak LOC [if EXPR]", "a breakpoint deleted at its first stop",
     "tbreak sensors.c:100", ""},
    {"condition", "condition N [EXPR]",
     "stop at breakpoint N only when EXPR is true (none: always)", "condition 1 ticks > 10", ""},
    {"ignore", "ignore N COUNT", "let breakpoint N pass COUNT more times", "ignore 1 5", ""},
    {"delete", "delete [N...]", "delete breakpoints (all without numbers)", "delete 2", "d"},
    {"enable", "enable N...", "enable breakpoints", "enable 1 3", ""},
    {"disable", "disable N...", "disable breakpoints", "disable 1", ""},
    {"info", "info break|locals|args|display|frame",
     "list the breakpoints, the selected frame's "
     "locals or arguments, or the displays",
     "info locals", ""},
    {"go", "go [LOC]", "run until a breakpoint, LOC, Ctrl-C or stop", "go done", "g continue c"},
    {"step", "step [N]",
     "run to the next source line, into calls (an instruction where there are "
     "no line records); Ctrl-C or stop ends it early",
     "step 3", "s"},
    {"next", "next [N]", "run to the next source line of this function, over calls", "next", "n"},
    {"stepi", "stepi [N]", "execute N instructions (default 1)", "stepi 10", "si"},
    {"nexti", "nexti [N]", "execute N instructions, calls and interrupts run through", "nexti 4",
     "ni"},
    {"finish", "finish", "run until the selected frame returns; show the value it returns",
     "finish", "fin"},
    {"until", "until [LOC]", "like next, but past loops; with LOC, run to it", "until 103", "u"},
    {"advance", "advance LOC", "run to LOC", "advance checkpoint", ""},
    {"stop", "stop", "stop the running target: typed while a go or step runs", "stop", ""},
    {"backtrace", "backtrace [N]", "the calls that led to the stop, from the stack", "backtrace",
     "bt where"},
    {"frame", "frame [N]", "select frame N for print, info locals and list (up, down move)",
     "frame 1", "f"},
    {"list", "list [LOC]", "source lines around the stop, a function or FILE:LINE", "list record",
     "l"},
    {"directory", "directory DIR", "look for source files in DIR too", "directory examples", "dir"},
    {"regs", "regs", "show the registers; * marks a change since the last stop", "regs",
     "registers"},
    {"set", "set reg NAME VALUE | set var EXPR",
     "change a register (R0..R7, A, B, SP, DPTR, PC, PSW, flags), or assign in C", "set reg A 0x12",
     ""},
    {"x", "x SPACE:ADDR [COUNT]",
     "dump memory; SPACE is data, idata, xdata, code or sfr; ADDR "
     "a number or a global; COUNT bytes must fit in the space "
     "(x/Ni LOC: N instructions)",
     "x xdata:0x0100 32", ""},
    {"write", "write SPACE:ADDR BYTE...", "write bytes into memory; they must fit in the space",
     "write data:0x30 0x12 0x34", "w"},
    {"print", "print EXPR",
     "a C expression over variables, $registers and memory, by its type "
     "(print/x, /d, /u, /c or /t: in hex, signed, unsigned, char or binary)",
     "print table[1].value * 2", "p inspect"},
    {"ptype", "ptype EXPR|TYPE", "the type of an expression, structs with their members",
     "ptype struct sample", ""},
    {"whatis", "whatis EXPR|TYPE", "the type's name", "whatis average", ""},
    {"display", "display EXPR", "print EXPR at every stop (display/x EXPR: in hex)",
     "display ticks", ""},
    {"undisplay", "undisplay [N...]", "stop displaying (all without numbers)", "undisplay 1", ""},
    {"disassemble", "disassemble [FUNC|START,END|START,+LEN]",
     "8051 instructions of a function (default: the one stopped in) or a range",
     "disassemble scale", ""},
    {"reset", "reset", "reset the target", "reset", ""},
    {"history", "history", "show the trace history", "history", ""},
    {"settings", "settings", "the target settings dialog", "settings", ""},
    {"options", "options", "the driver options dialog", "options", ""},
    {"flashsetup", "flashsetup", "the flash download setup dialog", "flashsetup", ""},
    {"uart", "uart \"TEXT\"",
     "send TEXT to the target's serial port (escapes \\n \\r \\t \\0 \\\\ \\\" \\xNN); what "
     "the target sends there is shown as it comes; also while a go runs",
     "uart \"hello\\n\"", ""},
    {"quit", "quit", "end the session and leave (Ctrl-D too)", "quit", "q exit"},
    {"up", "up [N]", "select the frame N calls out (default 1)", "up", ""},
    {"down", "down [N]", "select the frame N calls in (default 1)", "down", ""},
}};

Command Make(CommandKind kind, std::string text = {}) {
  Command command;
  command.kind = kind;
  command.text = std::move(text);
  return command;
}

// A missing token and a malformed one both give nullopt, so the caller reports them alike.
std::optional<std::uint32_t> NumberArgument(const Tokens& tokens, std::size_t index) {
  if (index >= tokens.size()) return std::nullopt;
  return ParseNumber(tokens[index]);
}

// step, next, stepi, nexti and their short forms: the full name, or empty.
std::string_view SteppingCommand(std::string_view name) {
  // Maps each short form to the full name, which becomes the Step command's text and is the name
  // its usage is looked up by.
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"step", "step"},   {"s", "step"},   {"next", "next"},   {"n", "next"},
      {"stepi", "stepi"}, {"si", "stepi"}, {"nexti", "nexti"}, {"ni", "nexti"}};
  for (const auto& [alias, full] : kNames)
    if (alias == name) return full;
  return {};
}

// The lookup includes aliases, so b gets break's usage; a name not in the table gets the plain
// unknown-command text.
Error Usage(std::string_view name) {
  if (const CommandInfo* info = FindCommandInfo(name)) return "usage: " + std::string(info->usage);
  return "unknown command";
}

std::variant<Command, Error> ParseBreak(const Tokens& tokens) {
  Command command = Make(CommandKind::Break);
  command.temporary = tokens[0] == "tbreak";
  if (tokens.size() < 2) return Usage(tokens[0]);
  auto location = ParseLocation(tokens[1]);
  if (auto* error = std::get_if<Error>(&location)) return *error;
  command.location = std::get<Location>(location);
  // Options come as keyword and value pairs, so i steps by 2; if is the exception, because its
  // condition spans several tokens.
  for (std::size_t i = 2; i < tokens.size(); i += 2) {
    if (tokens[i] == "if") {
      // The condition runs to the end of the line, or to a do (a C keyword, never a name).
      std::size_t end = i + 1;
      while (end < tokens.size() && tokens[end] != "do") ++end;
      // Tokens are joined with single blanks, so the line's own spacing is not kept, and quotes
      // that Tokenize removed stay removed.
      for (std::size_t j = i + 1; j < end; ++j)
        command.condition += (j > i + 1 ? " " : "") + tokens[j];
      if (command.condition.empty()) return std::string("if needs a condition");
      // Sets i so that the loop's += 2 lands on the do or past the end. For break f if a > 1 do x:
      // if is at 2, end stops at 6, i becomes 4, and then 6. A non-empty condition makes end at
      // least i + 2.
      i = end - 2;
      continue;
    }
    if (i + 1 >= tokens.size()) return Usage(tokens[0]);
    if (tokens[i] == "passes") {
      const auto passes = ParseNumber(tokens[i + 1]);
      // The upper bound keeps the count within the signed 32-bit range that the breakpoint list
      // stores.
      if (!passes || *passes == 0 || *passes > 0x7FFFFFFF)
        return "passes needs a count of 1 or more, not '" + tokens[i + 1] + "'";
      command.count = passes;
    } else if (tokens[i] == "do" && !command.temporary) {
      // An empty token can come from "" in the line, because Tokenize drops the quotes.
      if (tokens[i + 1].empty()) return "do needs a command";
      command.action = tokens[i + 1];
    } else {
      return "unexpected '" + tokens[i] + "'; " + Usage(tokens[0]);
    }
  }
  return command;
}

// delete may take no numbers, which means all of them, while enable and disable need at least one;
// values get no range check here.
std::variant<Command, Error> ParseNumbers(CommandKind kind, const Tokens& tokens, bool needOne) {
  Command command = Make(kind);
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    const auto number = ParseNumber(tokens[i]);
    if (!number) return "not a breakpoint number: '" + tokens[i] + "'";
    command.values.push_back(*number);
  }
  if (needOne && command.values.empty()) return Usage(tokens[0]);
  return command;
}

std::variant<Command, Error> ParseMemory(CommandKind kind, const Tokens& tokens) {
  Command command = Make(kind);
  const std::string_view name = tokens[0];
  // x needs an address, and write needs an address and at least one byte.
  if (tokens.size() < 2 || (kind == CommandKind::Write && tokens.size() < 3)) return Usage(name);
  auto location = ParseLocation(tokens[1]);
  if (auto* error = std::get_if<Error>(&location)) return *error;
  command.location = std::get<Location>(location);
  if (kind == CommandKind::Examine) {
    if (tokens.size() > 3) return Usage(name);
    if (tokens.size() == 3) {
      command.count = ParseNumber(tokens[2]);
      // 0x10000 allows a whole 64 KB space in one dump: x code:0 65536 is accepted and 65537 is
      // refused.
      if (!command.count || *command.count == 0 || *command.count > 0x10000)
        return "COUNT must be 1 to 65536, not '" + tokens[2] + "'";
    }
    return command;
  }
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    const auto byte = ParseNumber(tokens[i]);
    // Bytes may be written in any form ParseNumber takes, such as 0x12, 18 or 12h, each up to
    // 0xFF.
    if (!byte || *byte > 0xFF) return "not a byte: '" + tokens[i] + "'";
    command.values.push_back(*byte);
  }
  return command;
}

// tokens holds at least one token: ParseCommand returns earlier on a blank line.
std::variant<Command, Error> ParseTokens(const Tokens& tokens) {
  const std::string& name = tokens[0];
  // For commands that take no arguments: any extra token gives their usage.
  auto simple = [&](CommandKind kind) -> std::variant<Command, Error> {
    if (tokens.size() != 1) return Usage(name);
    return Make(kind);
  };
  if (name == "help" || name == "h") {
    Command command = Make(CommandKind::Help);
    // Words after help's topic are ignored.
    if (tokens.size() > 1) command.text = tokens[1];
    return command;
  }
  if (name == "connect") return simple(CommandKind::Connect);
  if (name == "disconnect") return simple(CommandKind::Disconnect);
  if (name == "stop") return simple(CommandKind::Stop);
  if (name == "regs" || name == "registers") return simple(CommandKind::Regs);
  if (name == "reset") return simple(CommandKind::Reset);
  if (name == "history") return simple(CommandKind::History);
  if (name == "settings") return simple(CommandKind::Settings);
  if (name == "options") return simple(CommandKind::Options);
  if (name == "flashsetup") return simple(CommandKind::FlashSetup);
  if (name == "quit" || name == "q" || name == "exit") return simple(CommandKind::Quit);
  if (name == "load") {
    if (tokens.size() > 2) return Usage(name);
    return Make(CommandKind::Load, tokens.size() == 2 ? tokens[1] : std::string());
  }
  if (name == "break" || name == "b" || name == "tbreak") return ParseBreak(tokens);
  if (name == "delete" || name == "d") return ParseNumbers(CommandKind::Delete, tokens, false);
  if (name == "enable") return ParseNumbers(CommandKind::Enable, tokens, true);
  if (name == "disable") return ParseNumbers(CommandKind::Disable, tokens, true);
  if (name == "info") {
    // Only info break or info breakpoints reaches here; the other info forms went out raw in
    // ParseCommand.
    if (tokens.size() != 2 || (tokens[1] != "break" && tokens[1] != "breakpoints"))
      return Usage(name);
    return Make(CommandKind::InfoBreak);
  }
  if (name == "go" || name == "g" || name == "continue" || name == "c") {
    Command command = Make(CommandKind::Go);
    // Usage is looked up as go, so continue and c report go's usage.
    if (tokens.size() > 2) return Usage("go");
    if (tokens.size() == 2) {
      auto location = ParseLocation(tokens[1]);
      if (auto* error = std::get_if<Error>(&location)) return *error;
      command.location = std::get<Location>(location);
    }
    return command;
  }
  if (const std::string_view stepping = SteppingCommand(name); !stepping.empty()) {
    Command command = Make(CommandKind::Step, std::string(stepping));
    if (tokens.size() > 2) return Usage(stepping);
    // No count means one step: si 10 gives stepi with a count of 10, while si 0 or si x is
    // refused.
    command.count = tokens.size() == 2 ? NumberArgument(tokens, 1) : 1u;
    if (!command.count || *command.count == 0)
      return std::string(stepping) + " needs a count of 1 or more";
    return command;
  }
  if (name == "set") {
    // Only set reg NAME VALUE is parsed here; the register name is passed on unchecked as the
    // command's text.
    if (tokens.size() != 4 || tokens[1] != "reg") return Usage(name);  // set var: raw
    const auto value = ParseNumber(tokens[3]);
    if (!value) return "not a number: '" + tokens[3] + "'";
    Command command = Make(CommandKind::SetReg, tokens[2]);
    command.values.push_back(*value);
    return command;
  }
  if (name == "x") return ParseMemory(CommandKind::Examine, tokens);
  if (name == "write" || name == "w") return ParseMemory(CommandKind::Write, tokens);
  // An unknown name is compared with every name and alias for a suggestion; when none is close,
  // help is pointed to.
  const std::vector<std::string> known = CommandNames();
  const std::string close = DidYouMean(ClosestNames(name, known));
  return "unknown command '" + name + "'" + (close.empty() ? "; help lists the commands" : close);
}

// The text after the command word, as written: one quoted string with C's escapes, or one
// bare word.
std::variant<Command, Error> ParseUart(std::string_view line) {
  // Skips the command word and the blanks on both sides of the text: uart followed by  "hi"
  // leaves "hi" with its quotes.
  const auto word = line.find_first_not_of(" \t");
  const auto afterWord = line.find_first_of(" \t", word);
  std::string_view text =
      afterWord == std::string_view::npos ? std::string_view{} : line.substr(afterWord);
  const auto begin = text.find_first_not_of(" \t");
  text = begin == std::string_view::npos ? std::string_view{} : text.substr(begin);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return Usage("uart");
  if (text.front() == '"') {
    // A lone quote is not closed: at least 2 characters are needed.
    bool closed = text.size() >= 2 && text.back() == '"';
    // The closing quote must not be an escaped one.
    std::size_t backslashes = 0;
    // Counts the backslashes just before the final quote, never reaching the opening one; an odd
    // count means that quote is escaped: "ab\" is open, "ab\\" is closed.
    for (std::size_t i = text.size() - 1; closed && i > 1 && text[i - 1] == '\\'; --i)
      ++backslashes;
    if (!closed || backslashes % 2 != 0) return std::string("missing closing quote");
    text = text.substr(1, text.size() - 2);
    // Any unescaped quote inside means a second quoted text; the character after each backslash is
    // skipped so that \" does not count.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\')
        ++i;
      else if (text[i] == '"')
        return "one quoted text only; " + Usage("uart");
    }
  } else if (text.find_first_of(" \t\"") != std::string_view::npos) {
    // Unquoted text must be one word with no quotes.
    return "put the text in double quotes; " + Usage("uart");
  }
  // ParseSerialText decodes the escapes; its error text is returned as it is.
  auto bytes = ParseSerialText(text);
  if (auto* error = std::get_if<std::string>(&bytes)) return *error;
  Command command = Make(CommandKind::Uart, std::get<SerialBytes>(bytes).bytes);
  // Checked after decoding, so uart "" gives this error.
  if (command.text.empty()) return std::string("uart needs some text to send");
  return command;
}

}  // namespace

// A view over the static constant table, so it stays valid for the whole run.
std::span<const CommandInfo> CommandTable() { return kCommands; }

// Tries the name first, then each blank-separated alias; if a word appears twice, the first row in
// table order wins.
const CommandInfo* FindCommandInfo(std::string_view name) {
  for (const CommandInfo& info : kCommands) {
    if (info.name == name) return &info;
    std::string_view aliases = info.aliases;
    while (!aliases.empty()) {
      const auto blank = aliases.find(' ');
      if (aliases.substr(0, blank) == name) return &info;
      if (blank == std::string_view::npos) break;
      aliases.remove_prefix(blank + 1);
    }
  }
  return nullptr;
}

// Every name and alias in table order: help, h, connect, and so on.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandInfo& info : kCommands) {
    names.emplace_back(info.name);
    std::string_view aliases = info.aliases;
    while (!aliases.empty()) {
      const auto blank = aliases.find(' ');
      names.emplace_back(aliases.substr(0, blank));
      if (blank == std::string_view::npos) break;
      aliases.remove_prefix(blank + 1);
    }
  }
  return names;
}

std::variant<std::vector<std::string>, std::string> Tokenize(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string token;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      const char c = line[i++];
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
        token += line[i++];
      } else {
        token += c;
      }
    }
    // An unclosed quote fails the whole line instead of ending the token at the line's end.
    if (quoted) return std::string("missing closing quote");
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// 0x needs at least one digit after it, and a trailing h needs at least one before it: 0x1F and
// 1Fh are both 31 and 12h is 18, while 0x and h alone are read in base 10 and fail. from_chars
// refuses signs and values above 0xFFFFFFFF, and the end check rejects trailing characters, as in
// 12z.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A known space name before the colon gives SPACE:ADDR. An unknown prefix followed only by digits
// is FILE:LINE, kept whole, as in sensors.c:100, and any other text with a colon is an
// unknown-space error. Without a colon the text is kept whole for later resolution.
std::variant<Location, std::string> ParseLocation(std::string_view text) {
  Location location;
  if (const auto colon = text.find(':'); colon != std::string_view::npos) {
    location.space = SpaceFromName(text.substr(0, colon));
    const std::string_view line = text.substr(colon + 1);
    // FILE:LINE, kept whole for the source level to resolve.
    if (!location.space && colon > 0 && !line.empty() &&
        std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); })) {
      location.where = std::string(text);
      return location;
    }
    if (!location.space)
      return "unknown memory space '" + std::string(text.substr(0, colon)) +
             "'; use data, idata, xdata, code or sfr";
    text.remove_prefix(colon + 1);
  }
  // For SPACE:ADDR, an empty address after the colon, as in xdata:, is reported here; ADDR itself
  // is not parsed.
  if (text.empty()) return std::string("missing address");
  location.where = std::string(text);
  return location;
}

// A slash suffix, as in print/x or x/4i, is a format that only print, display and x take; any
// other word with a slash is parsed normally. set and info go raw only in their expression forms,
// so set reg and info break stay with ParseTokens.
bool TakesRawArguments(std::string_view word, std::string_view next) {
  static constexpr std::string_view kRaw[] = {
      "print",     "p",      "inspect",     "ptype",     "whatis", "display", "undisplay",
      "list",      "l",      "finish",      "fin",       "until",  "u",       "advance",
      "backtrace", "bt",     "where",       "frame",     "f",      "up",      "down",
      "condition", "ignore", "disassemble", "directory", "dir"};
  const std::string_view base = word.substr(0, word.find('/'));
  if (word.find('/') != std::string_view::npos)
    return base == "print" || base == "p" || base == "display" || base == "x";
  if (std::find(std::begin(kRaw), std::end(kRaw), word) != std::end(kRaw)) return true;
  if (word == "set") return next == "var" || next == "variable";
  if (word == "info")
    return next == "locals" || next == "args" || next == "display" || next == "frame";
  return false;
}

// The raw check works on the untokenized line so that expressions keep their quotes, backslashes
// and spacing. A blank line, or one whose first word starts with #, gives an empty optional and no
// error.
std::variant<std::optional<Command>, std::string> ParseCommand(std::string_view line) {
  {
    std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string_view::npos && line[start] != '#') {
      std::string_view rest = line.substr(start);
      const auto wordEnd = rest.find_first_of(" \t");
      const std::string_view word = rest.substr(0, wordEnd);
      rest = wordEnd == std::string_view::npos ? std::string_view() : rest.substr(wordEnd);
      const auto nextStart = rest.find_first_not_of(" \t");
      rest = nextStart == std::string_view::npos ? std::string_view() : rest.substr(nextStart);
      const std::string_view next = rest.substr(0, rest.find_first_of(" \t"));
      if (TakesRawArguments(word, next)) {
        // The word is kept as typed, such as print/x or bt, and the arguments are the rest of the
        // line after its leading blanks, with trailing blanks and a carriage return trimmed.
        Command command = Make(CommandKind::Source, std::string(word));
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
          rest.remove_suffix(1);
        command.arguments = std::string(rest);
        return std::optional<Command>(std::move(command));
      }
    }
  }
  auto tokenized = Tokenize(line);
  if (auto* error = std::get_if<std::string>(&tokenized)) return *error;
  const auto& tokens = std::get<std::vector<std::string>>(tokenized);
  if (tokens.empty() || tokens[0].starts_with('#')) return std::optional<Command>{};
  // uart is parsed from the raw line because Tokenize would split and unescape its text; the line
  // was still tokenized first, so an unclosed quote is reported with Tokenize's error.
  auto parsed = tokens[0] == "uart" ? ParseUart(line) : ParseTokens(tokens);
  if (auto* error = std::get_if<Error>(&parsed)) return *error;
  return std::optional<Command>(std::get<Command>(std::move(parsed)));
}

}  // namespace vardek::debug
