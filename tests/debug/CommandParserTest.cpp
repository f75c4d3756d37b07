// The command language: what each line means, and what is refused with which message.
#include <gtest/gtest.h>

#include "debug/CommandParser.h"

namespace vardek::debug {
namespace {

// ParseCommand gives either an error text or an optional Command. An error or an empty result
// records a non-fatal failure and returns a default Command, so the rest of the test still runs.
Command Parsed(std::string_view line) {
  auto parsed = ParseCommand(line);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    ADD_FAILURE() << line << ": " << *error;
    return {};
  }
  const auto& command = std::get<std::optional<Command>>(parsed);
  if (!command) ADD_FAILURE() << line << ": no command";
  return command.value_or(Command{});
}

TEST(CommandParserTest, BreakTakesALocationPassesAndAQuotedCommand) {
  // The raw string holds \" inside the quoted action, and the parser turns it back into a plain
  // quote.
  const Command command = Parsed(R"(break done passes 3 do "print \"rounds\" now")");
  EXPECT_EQ(command.kind, CommandKind::Break);
  ASSERT_TRUE(command.location);
  // A bare name has no space prefix, so location->space stays empty.
  EXPECT_FALSE(command.location->space);
  EXPECT_EQ(command.location->where, "done");
  EXPECT_EQ(command.count, 3u);
  EXPECT_EQ(command.action, "print \"rounds\" now");

  const Command plain = Parsed("b code:0x7A");
  // The alias b parses like break; the code: prefix sets the space, and where keeps the address
  // text as typed.
  EXPECT_EQ(plain.location->space, Space::Code);
  EXPECT_EQ(plain.location->where, "0x7A");
  EXPECT_FALSE(plain.count);
  EXPECT_TRUE(plain.action.empty());
}

TEST(CommandParserTest, ExamineAndWriteTakeSpacesAddressesCountsAndBytes) {
  const Command x = Parsed("x xdata:0x100 32");
  EXPECT_EQ(x.kind, CommandKind::Examine);
  EXPECT_EQ(x.location->space, Space::Xdata);
  EXPECT_EQ(x.location->where, "0x100");
  EXPECT_EQ(x.count, 32u);
  // A symbol without a count leaves count empty.
  EXPECT_FALSE(Parsed("x fib").count);

  const Command write = Parsed("write idata:0x80 0x12 34 0FFh");
  EXPECT_EQ(write.kind, CommandKind::Write);
  EXPECT_EQ(write.location->space, Space::Idata);
  // Byte values accept the 0x prefix, plain decimal and the h suffix: 0FFh is 0xFF.
  EXPECT_EQ(write.values, (std::vector<std::uint32_t>{0x12, 34, 0xFF}));
}

TEST(CommandParserTest, StepSetRegGoAndBreakpointNumbers) {
  // step without a number counts 1.
  EXPECT_EQ(Parsed("step").count, 1u);
  EXPECT_EQ(Parsed("step 25").count, 25u);
  const Command set = Parsed("set reg DPTR 0x1234");
  EXPECT_EQ(set.kind, CommandKind::SetReg);
  // The register name goes in text and its value in values.
  EXPECT_EQ(set.text, "DPTR");
  EXPECT_EQ(set.values, (std::vector<std::uint32_t>{0x1234}));
  EXPECT_FALSE(Parsed("go").location);
  EXPECT_EQ(Parsed("go main").location->where, "main");
  EXPECT_EQ(Parsed("delete 1 3").values, (std::vector<std::uint32_t>{1, 3}));
  // delete with no numbers gives an empty list, and load with no file gives empty text.
  EXPECT_TRUE(Parsed("delete").values.empty());
  EXPECT_EQ(Parsed("info break").kind, CommandKind::InfoBreak);
  EXPECT_EQ(Parsed("load build/prog.ihx").text, "build/prog.ihx");
  EXPECT_EQ(Parsed("load").kind, CommandKind::Load);
  EXPECT_TRUE(Parsed("load").text.empty());
}

TEST(CommandParserTest, BreakTakesSourcePlacesConditionsAndTemporaryOnes) {
  // The condition is the text between if and do, spaces and operators included.
  const Command conditional = Parsed("break compute.c:27 if i == 3 && rounds > 1 do \"print i\"");
  EXPECT_EQ(conditional.location->where, "compute.c:27");
  EXPECT_FALSE(conditional.location->space);
  EXPECT_EQ(conditional.condition, "i == 3 && rounds > 1");
  EXPECT_EQ(conditional.action, "print i");
  const Command temporary = Parsed("tbreak *0x7A if rounds");
  EXPECT_EQ(temporary.kind, CommandKind::Break);
  // tbreak gives the same kind as break, with temporary set, and *0x7A is kept as typed in where.
  EXPECT_TRUE(temporary.temporary);
  EXPECT_EQ(temporary.location->where, "*0x7A");
  EXPECT_EQ(temporary.condition, "rounds");
  EXPECT_EQ(Parsed("b 27 passes 2").count, 2u);
}

TEST(CommandParserTest, SourceCommandsKeepTheirArgumentsAsTyped) {
  struct Raw {
    const char* line;
    const char* word;
    const char* arguments;
  };
  // text keeps the command word with any /format suffix. arguments is the rest with the outer
  // blanks trimmed and the inner ones kept, so "print/x  fib[i] + 1 " gives "fib[i] + 1".
  for (const Raw& raw :
       {Raw{"print/x  fib[i] + 1 ", "print/x", "fib[i] + 1"},
        Raw{"p *(__xdata char*)0x100", "p", "*(__xdata char*)0x100"},
        Raw{"x/4i main", "x/4i", "main"}, Raw{"set var a = b", "set", "var a = b"},
        Raw{"info locals", "info", "locals"}, Raw{"list compute.c:20", "list", "compute.c:20"},
        Raw{"finish", "finish", ""}, Raw{"display/x $SP", "display/x", "$SP"}}) {
    const Command command = Parsed(raw.line);
    EXPECT_EQ(command.kind, CommandKind::Source) << raw.line;
    EXPECT_EQ(command.text, raw.word) << raw.line;
    EXPECT_EQ(command.arguments, raw.arguments) << raw.line;
  }
  // Lines that match a command's own form keep their own kind, so Source applies only when they
  // don't, as with "x/4i main" or "set var".
  EXPECT_EQ(Parsed("x xdata:0x10 4").kind, CommandKind::Examine);
  EXPECT_EQ(Parsed("info break").kind, CommandKind::InfoBreak);
  EXPECT_EQ(Parsed("set reg A 1").kind, CommandKind::SetReg);
  // All six stepping words share the Step kind. text holds the full name, so "n 3" is next with
  // count 3 and "si" is stepi.
  for (const char* line : {"next 3", "n", "stepi", "si 2", "nexti", "ni"}) {
    EXPECT_EQ(Parsed(line).kind, CommandKind::Step) << line;
  }
  EXPECT_EQ(Parsed("n 3").text, "next");
  EXPECT_EQ(Parsed("n 3").count, 3u);
  EXPECT_EQ(Parsed("si").text, "stepi");
}

TEST(CommandParserTest, BlankLinesAndCommentsAreNoCommand) {
  // Blank lines, whitespace and # comments give an empty optional rather than an error.
  for (const char* line : {"", "   ", "# a comment", "\t"}) {
    auto parsed = ParseCommand(line);
    ASSERT_TRUE(std::holds_alternative<std::optional<Command>>(parsed)) << line;
    EXPECT_FALSE(std::get<std::optional<Command>>(parsed)) << line;
  }
}

// A refused line and a fragment that its error message must contain; the test looks for it as a
// substring.
struct BadLine {
  const char* line;
  const char* error;
};

class CommandParserErrorTest : public testing::TestWithParam<BadLine> {};

TEST_P(CommandParserErrorTest, SaysWhatWasWrong) {
  auto parsed = ParseCommand(GetParam().line);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << GetParam().line;
  EXPECT_NE(std::get<std::string>(parsed).find(GetParam().error), std::string::npos)
      << std::get<std::string>(parsed);
}

// Near misses such as brk and stpe are refused with a suggested name. uart text must be closed,
// non-empty and use known escapes, with exactly two hex digits after \x. A colon not followed by a
// line number makes the part before it a memory space, so nofile.c:x is refused as one.
INSTANTIATE_TEST_SUITE_P(
    Refused, CommandParserErrorTest,
    testing::Values(
        BadLine{"frobnicate", "unknown command 'frobnicate'"}, BadLine{"break", "usage: break LOC"},
        BadLine{"break done passes 0", "passes needs a count of 1 or more"},
        BadLine{"break done passes", "usage: break"},
        BadLine{"break done when x", "unexpected 'when'"},
        BadLine{"break done do \"unclosed", "missing closing quote"},
        BadLine{"x rom:0x10", "unknown memory space 'rom'"}, BadLine{"x data:", "missing address"},
        BadLine{"x data:0x10 0", "COUNT must be 1 to 65536"},
        BadLine{"x data:0x10 16 extra", "usage: x"}, BadLine{"write data:0x10", "usage: write"},
        BadLine{"write data:0x10 0x100", "not a byte: '0x100'"},
        BadLine{"step 0", "count of 1 or more"}, BadLine{"step many", "count of 1 or more"},
        BadLine{"set pc 5", "usage: set reg"}, BadLine{"set reg A lots", "not a number: 'lots'"},
        BadLine{"enable", "usage: enable"}, BadLine{"delete one", "not a breakpoint number: 'one'"},
        BadLine{"connect now", "usage: connect"},
        BadLine{"load a.hex b.hex", "usage: load [FILE.hex]"},
        BadLine{"info regs", "usage: info break"},
        BadLine{"brk done", "unknown command 'brk'; did you mean break?"},
        BadLine{"stpe", "did you mean step?"}, BadLine{"uart", "usage: uart \"TEXT\""},
        BadLine{"uart \"open", "missing closing quote"},
        BadLine{"uart \"escaped end\\\"", "missing closing quote"},
        BadLine{"uart \"a\" \"b\"", "one quoted text only"},
        BadLine{"uart two words", "put the text in double quotes"},
        BadLine{"uart \"\"", "uart needs some text"}, BadLine{"uart \"\\q\"", "unknown escape \\q"},
        BadLine{"uart \"\\x4\"", "\\x needs two hex digits"},
        BadLine{"break done if", "if needs a condition"},
        BadLine{"tbreak done do \"x\"", "unexpected 'do'"},
        BadLine{"break nofile.c:x", "unknown memory space 'nofile.c'"},
        BadLine{"next 0", "next needs a count of 1 or more"}, BadLine{"b", "usage: break LOC"},
        BadLine{"w data:0x10", "usage: write"}));

// Quoted text takes the C escapes, and an unquoted single word is also accepted. Blanks inside the
// quotes are kept and those outside are dropped. \x00 and \0 put a NUL byte into the text, so
// those expected strings are built with explicit lengths.
TEST(CommandParserTest, UartSendsItsTextWithCsEscapesAsBytes) {
  struct Case {
    const char* line;
    std::string bytes;
  };
  for (const Case& c :
       {Case{R"(uart "hello\n")", "hello\n"}, Case{"uart word", "word"},
        Case{R"(uart "tab\tcr\r")", "tab\tcr\r"}, Case{R"(uart "q\"b\\s")", "q\"b\\s"},
        Case{R"(uart "\x41\x7e\x00z")", std::string("A~\0z", 4)},
        Case{R"(uart "\0")", std::string(1, '\0')},
        Case{R"(  uart   "  spaced  "  )", "  spaced  "}}) {
    const Command command = Parsed(c.line);
    EXPECT_EQ(command.kind, CommandKind::Uart) << c.line;
    EXPECT_EQ(command.text, c.bytes) << c.line;
  }
}

TEST(CommandParserTest, EveryCommandHasAnExampleThatWorksUnderEachOfItsNames) {
  // Each table entry needs an example that starts with its name and parses.
  for (const CommandInfo& info : CommandTable()) {
    ASSERT_FALSE(info.example.empty()) << info.name;
    const std::string example(info.example);
    ASSERT_TRUE(example.starts_with(std::string(info.name))) << example;
    const Command command = Parsed(example);
    for (const std::string& name : CommandNames()) {
      if (FindCommandInfo(name) != &info) continue;
      // Replacing the leading name swaps the command word, so each alias that FindCommandInfo maps
      // to this entry runs the same example.
      const std::string renamed = name + example.substr(info.name.size());
      auto parsed = ParseCommand(renamed);
      ASSERT_TRUE(std::holds_alternative<std::optional<Command>>(parsed)) << renamed;
      const Command& under = *std::get<std::optional<Command>>(parsed);
      EXPECT_EQ(under.kind, command.kind) << renamed;
      // The stepping commands share a kind: an alias must run the command it names.
      if (command.kind == CommandKind::Step) {
        EXPECT_EQ(under.text, command.text) << renamed;
      }
    }
  }
  // Aliases resolve to the entry of the main name; an unknown word gives null.
  EXPECT_EQ(FindCommandInfo("c")->name, "go");
  EXPECT_EQ(FindCommandInfo("s")->name, "step");
  EXPECT_EQ(FindCommandInfo("si")->name, "stepi");
  EXPECT_EQ(FindCommandInfo("bt")->name, "backtrace");
  EXPECT_EQ(FindCommandInfo("exit")->name, "quit");
  EXPECT_EQ(FindCommandInfo("nothing"), nullptr);
}

// ParseNumber reads the 0x prefix, the h suffix and plain decimal. A bare 0x, an unknown suffix, a
// word, or a value too large for the result gives nullopt.
TEST(CommandParserTest, NumbersInHexDecimalAndSuffixForm) {
  EXPECT_EQ(ParseNumber("0x7a"), 0x7Au);
  EXPECT_EQ(ParseNumber("7Ah"), 0x7Au);
  EXPECT_EQ(ParseNumber("122"), 122u);
  EXPECT_FALSE(ParseNumber("0x"));
  EXPECT_FALSE(ParseNumber("12q"));
  EXPECT_FALSE(ParseNumber("done"));
  EXPECT_FALSE(ParseNumber("99999999999"));
}

// Each usage string begins with its command name, so parsing it may fail with a usage error but
// never as an unknown command.
TEST(CommandParserTest, EveryCommandOfTheTableParsesFromItsOwnName) {
  for (const CommandInfo& info : CommandTable()) {
    auto parsed = ParseCommand(info.usage);
    EXPECT_FALSE(std::holds_alternative<std::string>(parsed) &&
                 std::get<std::string>(parsed).starts_with("unknown command"))
        << info.usage;
  }
}

}  // namespace
}  // namespace vardek::debug
