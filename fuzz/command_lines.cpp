// The command lines of the tools: vardek-debug's command language and its program options,
// vardek-emu's and vardek-cosim's options and fault descriptions. The first input byte picks
// the reader; lines of the rest are the arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "debug/CommandParser.h"
#include "debug/Options.h"
#include "debug/source/Expression.h"
#include "sim/cosim/CommandLine.h"
#include "sim/emu/CommandLine.h"

namespace vardek::fuzz {
namespace {

// Splits the text at each newline into at most 64 lines, which bounds the work done for one input.
// Because the loop runs while pos is at most the size, a trailing newline yields a final empty
// line and empty text yields one empty line. For example, "a\nb\n" gives "a", "b" and "".
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos <= text.size() && lines.size() < 64) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// Wraps a token in double quotes and puts a backslash before each quote and backslash, so a"b
// becomes "a\"b". The round trip in DebugCommand relies on Tokenize undoing exactly this escaping.
std::string Quoted(const std::string& token) {
  std::string out = "\"";
  for (const char c : token) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A program without names over memory of zeros: expressions on literals, casts and memory.
class Zeros : public debug::source::EvaluationContext, public debug::source::TargetMemory {
 public:
  // Returns the object itself, so every memory access made during evaluation lands in Read or
  // Write below.
  debug::source::TargetMemory& memory() override { return *this; }
  std::variant<debug::source::Value, debug::source::Error> Name(std::string_view) override {
    return debug::source::Error("no symbol");
  }
  std::variant<debug::source::Value, debug::source::Error> Register(std::string_view) override {
    return debug::source::Error("no register");
  }
  const debug::source::Aggregate* FindAggregate(std::string_view) override { return nullptr; }
  // Fills the whole span with zeros and reports no error, so any address in any space reads as 0.
  std::optional<std::string> Read(debug::Space, std::uint32_t,
                                  std::span<std::uint8_t> bytes) override {
    std::fill(bytes.begin(), bytes.end(), 0);
    return std::nullopt;
  }
  // Drops the bytes and reports success.
  std::optional<std::string> Write(debug::Space, std::uint32_t,
                                   std::span<const std::uint8_t>) override {
    return std::nullopt;
  }
};

// An expression that parses evaluates to a value or an error; a value formats.
void EvaluateExpression(const std::string& text) {
  using namespace vardek::debug::source;
  // Only text that parses into an Expression is evaluated; any other parse result is dropped.
  auto parsed = Expression::Parse(text);
  if (auto* expression = std::get_if<vardek::debug::source::Expression>(&parsed)) {
    Zeros program;
    auto result = expression->Evaluate(program);
    // An evaluation error is ignored; only a value goes on to formatting, and here the only demand
    // is that nothing crashes.
    if (auto* value = std::get_if<Value>(&result)) FormatValue(*value, program, Format::Hex);
  }
}

// A line splits into words; the words quoted and joined split into the same words.
void DebugCommand(const std::string& line) {
  using namespace vardek::debug;
  // Only a parsed Source command carries an expression in its arguments; that text is also sent
  // through the evaluator.
  const auto command = ParseCommand(line);
  if (const auto* parsed = std::get_if<std::optional<Command>>(&command);
      parsed != nullptr && *parsed && (*parsed)->kind == CommandKind::Source)
    EvaluateExpression((*parsed)->arguments);
  // The location result is unused; the call is made only so the parser sees every line.
  ParseLocation(line);
  const auto tokens = Tokenize(line);
  if (const auto* words = std::get_if<std::vector<std::string>>(&tokens)) {
    std::string joined;
    // Each word is quoted and followed by a space, so the joined text ends with one trailing
    // space.
    for (const std::string& word : *words) joined += Quoted(word) + " ";
    const auto again = Tokenize(joined);
    const auto* same = std::get_if<std::vector<std::string>>(&again);
    VARDEK_FUZZ_CHECK(same != nullptr && *same == *words);
  }
  // A number that parses must read back unchanged from both hex and decimal text. For example,
  // "0x1F" gives 31, and both "0x1F" and "31" must give 31 again.
  if (const auto number = ParseNumber(line)) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", *number);
    VARDEK_FUZZ_CHECK(ParseNumber(text) == number);
    VARDEK_FUZZ_CHECK(ParseNumber(std::to_string(*number)) == number);
  }
}

void DebugOptions(const std::vector<std::string>& args) {
  // The first entry stands in the program-name slot, as in a real argv. The pointers refer into
  // args, which outlives the call.
  std::vector<const char*> argv{"vardek-debug"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // Both defaults lie under /nonexistent, so nothing the parser does with them can reach a real
  // file.
  const debug::DefaultPaths defaults{"/nonexistent/Vardek_5V.so", "/nonexistent/Vardek_3V3.so"};
  debug::ParseDebugOptions(static_cast<int>(argv.size()), argv.data(), defaults);
}

template <typename Parse>
void SimOptions(const std::vector<std::string>& args, Parse parse) {
  // The views refer into args, which lives until the parse returns.
  std::vector<std::string_view> views(args.begin(), args.end());
  parse(std::span<const std::string_view>(views));
}

}  // namespace
}  // namespace vardek::fuzz

// Creates the private prefix and sets VARDEK_PREFIX once, before any input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vardek::fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vardek;
  // An empty input has no selector byte.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> lines = fuzz::Lines(text);
  // The first byte modulo 6 picks the reader. For example, 7 gives 1 and selects DebugOptions,
  // while 5 and 11 fall to the peer-fault reader.
  switch (data[0] % 6) {
    case 0:
      for (const std::string& line : lines) fuzz::DebugCommand(line);
      break;
    case 1: fuzz::DebugOptions(lines); break;
    case 2: fuzz::SimOptions(lines, sim::ParseEmulatorCommandLine); break;
    case 3: fuzz::SimOptions(lines, sim::ParseCoSimCommandLine); break;
    case 4:
      for (const std::string& line : lines) sim::ParseFault(line);
      break;
    default:
      for (const std::string& line : lines) sim::ParsePeerFault(line);
      break;
  }
  return 0;
}
