/*
 * Runs the source-level commands of the debugger. Execute picks a handler by the command word.
 * Each handler parses its arguments, asks session_ (built over the target link and the symbols)
 * for values, frames, lines or instructions, writes through host_.Out and returns host_.Fail's
 * result on error. Commands that read the target first call host_.NeedSession. Handlers share the
 * display list, numbered from nextDisplay_, and a list position (listFile_, listNext_,
 * listCenter_): stops and frame selection set this position and a bare list uses it.
 */
#include "debug/SourceCommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "debug/Locations.h"
#include "debug/source/Disassembler.h"

namespace vardek::debug {
namespace {

using source::Error;
using source::Format;
using source::StepOutcome;

constexpr std::uint32_t kListLines = 10;

std::string Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

// Masks to 16 bits before formatting, so 0x1234A shows as "0x234A". "0xFFFF" and its NUL fit in
// the buffer.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

// "/x" after a command word: the format letter; an error for an unknown one.
std::variant<Format, std::string> FormatOf(std::string_view word) {
  // With no '/' the format is Natural. "print/x" gives Hex, while "print/xx" and a bare "print/"
  // are refused because exactly one letter must follow.
  const auto slash = word.find('/');
  if (slash == std::string_view::npos) return Format::Natural;
  const std::string_view letters = word.substr(slash + 1);
  if (letters.size() != 1)
    return "a format is one letter: x, d, u, c or t, not '" + std::string(letters) + "'";
  switch (letters[0]) {
    case 'x': return Format::Hex;
    case 'd': return Format::Decimal;
    case 'u': return Format::Unsigned;
    case 'c': return Format::Char;
    case 't': return Format::Binary;
    default: return "unknown format '" + std::string(letters) + "'; use x, d, u, c or t";
  }
}

// Empty text gives the fallback. Text that is not a number gives nullopt, which every caller
// reports as a usage error.
std::optional<std::uint32_t> Count(std::string_view text, std::uint32_t fallback) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return fallback;
  const auto number = ParseNumber(trimmed);
  if (!number) return std::nullopt;
  return *number;
}

// Runs of whitespace separate words, so no word is ever empty and "  a   b " gives two words.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

SourceCommands::SourceCommands(Host& host, source::TargetLink& link, const SymbolTable& symbols,
                               BreakpointList& breakpoints)
    : host_(host), symbols_(symbols), breakpoints_(breakpoints), session_(link, symbols) {}

// Emptying listFile_ turns off both continuation modes of List, so the next bare list starts again
// from the current pc and not from a file of the old program.
void SourceCommands::UseProgram(const std::filesystem::path& program) {
  session_.UseProgram(program);
  listFile_.clear();
  listNext_ = 0;
}

bool SourceCommands::Execute(const Command& command) {
  // Step commands go by kind, whatever their text. Only print, x and display have a "/FMT" cut off
  // before matching; every other word is compared whole.
  if (command.kind == CommandKind::Step) return Stepping(command);
  const std::string word = command.text;
  const std::string base = word.substr(0, word.find('/'));
  const std::string_view arguments = command.arguments;
  if (base == "print" || base == "p" || base == "inspect") return Print(word, arguments);
  if (base == "x") return ExamineInstructions(word, arguments);
  if (base == "display") return AddDisplay(word, arguments);
  if (word == "ptype") return TypeCommand(true, arguments);
  if (word == "whatis") return TypeCommand(false, arguments);
  if (word == "undisplay") return Undisplay(arguments);
  if (word == "list" || word == "l") return List(arguments);
  if (word == "finish" || word == "fin") return Finish();
  if (word == "until" || word == "u" || word == "advance") return Until(word, arguments);
  if (word == "backtrace" || word == "bt" || word == "where") return Backtrace(arguments);
  if (word == "frame" || word == "f" || word == "up" || word == "down")
    return Frame(word, arguments);
  if (word == "condition") return Condition(arguments);
  if (word == "ignore") return Ignore(arguments);
  if (word == "disassemble") return Disassemble(arguments);
  if (word == "directory" || word == "dir") return Directory(arguments);
  // The first word after "set" is dropped by its length from the trimmed text, so "set var x = 3"
  // passes " x = 3", which SetVariable trims again.
  if (word == "set") {
    const auto words = Words(arguments);
    const std::string text = Trim(arguments);
    return SetVariable(std::string_view(text).substr(words.empty() ? 0 : words[0].size()));
  }
  // "locals", "args" and "frame" have their own handlers. Any other single word, "display" among
  // them, lists the displays.
  if (word == "info") {
    const auto words = Words(arguments);
    if (words.size() != 1) return host_.Fail("usage: info break|locals|args|display");
    if (words[0] == "locals") return InfoLocals(false);
    if (words[0] == "args") return InfoLocals(true);
    if (words[0] == "frame") return Frame("frame", "");
    std::string text;
    for (const Display& display : displays_)
      text += std::to_string(display.number) + ": " + display.expression.text() + "\n";
    host_.Out(text.empty() ? "No displays.\n" : text);
    return true;
  }
  return host_.Fail("unknown command '" + word + "'; try help");
}

// --- values --------------------------------------------------------------------------------

std::string SourceCommands::ValueText(std::string_view expression, Format format) {
  // An evaluation error is shown inline as "<error>", so one bad display does not stop the others
  // from showing.
  auto value = session_.EvaluateText(expression);
  if (auto* error = std::get_if<Error>(&value)) return "<" + *error + ">";
  return session_.Show(std::get<source::Value>(value), format);
}

// Parses the format and the expression before evaluating. It rejects an untyped value unless the
// session attached a note, reaches for the target only when the value must be read from it, and
// treats a "<...>" rendering of a value of known type as a failed read.
bool SourceCommands::Print(std::string_view word, std::string_view arguments) {
  const auto format = FormatOf(word);
  if (auto* error = std::get_if<std::string>(&format)) return host_.Fail(*error);
  const std::string text = Trim(arguments);
  if (text.empty()) return host_.Fail("usage: print[/FMT] EXPR");
  auto expression = source::Expression::Parse(text);
  if (auto* error = std::get_if<Error>(&expression)) return host_.Fail(*error);
  auto value = session_.Evaluate(std::get<source::Expression>(expression));
  if (auto* error = std::get_if<Error>(&value)) return host_.Fail(*error);
  source::Value& result = std::get<source::Value>(value);
  // A non-empty note means the session already explains the value, so it is shown rather than
  // refused.
  if (result.type->kind == source::TypeKind::Unknown && result.note.empty())
    return host_.Fail("'" + text +
                      "' has unknown type: the .map gives no types; cast it to its declared "
                      "type, as in print (unsigned int)" +
                      text + ", or build with --debug for the .cdb");
  // Only a function that has a place can be shown without the target, since no memory behind it
  // has to be read.
  const bool needsTarget = result.type->kind != source::TypeKind::Function || !result.place;
  if (needsTarget && result.place && !result.fetched && !host_.NeedSession()) return false;
  const std::string shown = session_.Show(result, std::get<Format>(format));
  // A rendering such as "<no target>" for variable v becomes the failure "cannot read v: no
  // target", not a printed line.
  if (shown.starts_with("<") && shown.ends_with(">") &&
      result.type->kind != source::TypeKind::Unknown)
    return host_.Fail("cannot read " + text + ": " + shown.substr(1, shown.size() - 2));
  host_.Out(text + " = " + shown + "\n");
  return true;
}

bool SourceCommands::TypeCommand(bool expand, std::string_view arguments) {
  const std::string text = Trim(arguments);
  if (text.empty())
    return host_.Fail(expand ? "usage: ptype EXPR|TYPE" : "usage: whatis EXPR|TYPE");
  auto type = session_.TypeOf(text);
  if (auto* error = std::get_if<Error>(&type)) return host_.Fail(*error);
  const source::Type& found = *std::get<source::TypePtr>(type);
  host_.Out("type = " + (expand ? source::ExpandedTypeName(found) : source::TypeName(found)) +
            "\n");
  return true;
}

// The session is checked before parsing. The text must parse and must hold an '='. No other step
// here writes: whatever is set is set by session_.Evaluate of the assignment, and success prints
// nothing.
bool SourceCommands::SetVariable(std::string_view arguments) {
  const std::string text = Trim(arguments);
  if (text.empty()) return host_.Fail("usage: set var NAME = EXPR");
  if (!host_.NeedSession()) return false;
  auto expression = source::Expression::Parse(text);
  if (auto* error = std::get_if<Error>(&expression)) return host_.Fail(*error);
  if (text.find('=') == std::string::npos)
    return host_.Fail("set var needs an assignment, as in set var x = 3");
  auto value = session_.Evaluate(std::get<source::Expression>(expression));
  if (auto* error = std::get_if<Error>(&value)) return host_.Fail("cannot set: " + *error);
  return true;
}

// With no expression it shows all displays. Otherwise the new display is numbered and added, then
// shown at once with its current value.
bool SourceCommands::AddDisplay(std::string_view word, std::string_view arguments) {
  const auto format = FormatOf(word);
  if (auto* error = std::get_if<std::string>(&format)) return host_.Fail(*error);
  const std::string text = Trim(arguments);
  if (text.empty()) {
    ShowDisplays();
    return true;
  }
  auto expression = source::Expression::Parse(text);
  if (auto* error = std::get_if<Error>(&expression)) return host_.Fail(*error);
  // Numbers only grow, so a number freed by undisplay is never given out again.
  displays_.push_back({nextDisplay_++, std::get<source::Expression>(std::move(expression)),
                       std::get<Format>(format)});
  const Display& display = displays_.back();
  host_.Out(std::to_string(display.number) + ": " + display.expression.text() + " = " +
            ValueText(display.expression.text(), display.format) + "\n");
  return true;
}

// Without arguments every display goes. Otherwise numbers are removed in order, and the first one
// not found ends the command, keeping the removals made before it.
bool SourceCommands::Undisplay(std::string_view arguments) {
  const auto words = Words(arguments);
  if (words.empty()) {
    displays_.clear();
    return true;
  }
  for (const std::string& word : words) {
    const auto number = ParseNumber(word);
    const auto found = std::find_if(displays_.begin(), displays_.end(), [&](const Display& d) {
      // A word that is not a number never matches, so "undisplay abc" fails as "no display abc".
      return number && d.number == static_cast<int>(*number);
    });
    if (found == displays_.end()) return host_.Fail("no display " + word);
    displays_.erase(found);
  }
  return true;
}

void SourceCommands::ShowDisplays() {
  for (const Display& display : displays_)
    host_.Out(std::to_string(display.number) + ": " + display.expression.text() + " = " +
              ValueText(display.expression.text(), display.format) + "\n");
}

// Needs debug records and a selected frame whose function is known. arguments picks the function's
// arguments instead of its locals. A variable that cannot be read is shown as "<error>" and the
// rest still print.
bool SourceCommands::InfoLocals(bool arguments) {
  if (!host_.NeedSession()) return false;
  if (!session_.hasDebugInfo()) return host_.Fail("no debug records (.cdb): build with --debug");
  const auto& frames = session_.Frames();
  const std::size_t index = session_.selectedFrame();
  if (index >= frames.size() || frames[index].function == nullptr)
    return host_.Fail("no function with debug records at " +
                      Hex4(frames.empty() ? 0 : frames[0].pc));
  const auto variables = session_.FrameVariables(index, arguments);
  if (variables.empty()) {
    host_.Out(arguments ? "No arguments.\n" : "No locals.\n");
    return true;
  }
  for (const source::Variable* variable : variables) {
    auto value = session_.VariableValue(*variable, frames[index]);
    std::string shown;
    if (auto* error = std::get_if<Error>(&value))
      shown = "<" + *error + ">";
    else
      shown = session_.Show(std::get<source::Value>(value), Format::Natural);
    host_.Out(variable->name + " = " + shown + "\n");
  }
  return true;
}

// --- places and lines ----------------------------------------------------------------------

std::variant<source::CodeLocation, std::string> SourceCommands::ResolveCode(
    const Location& location) {
  // A location with a space goes through the symbol resolution, and its address is cut to 16 bits.
  // Any other location is resolved by the session from its text.
  if (location.space) {
    auto resolved = debug::ResolveCode(location, symbols_);
    if (auto* error = std::get_if<std::string>(&resolved)) return *error;
    const auto& at = std::get<ResolvedLocation>(resolved);
    return source::CodeLocation{static_cast<std::uint16_t>(at.address), location.where, {}};
  }
  auto resolved = session_.ResolveCode(location.where);
  if (auto* error = std::get_if<Error>(&resolved)) return *error;
  return std::get<source::CodeLocation>(resolved);
}

std::variant<std::uint16_t, std::string> SourceCommands::CodeAddress(std::string_view text) {
  auto resolved = session_.ResolveCode(text);
  if (auto* error = std::get_if<Error>(&resolved)) return *error;
  return std::get<source::CodeLocation>(resolved).address;
}

void SourceCommands::ListLines(const std::string& file, std::uint32_t first, std::uint32_t last) {
  std::string text;
  for (std::uint32_t line = std::max<std::uint32_t>(first, 1); line <= last; ++line) {
    const auto source = session_.SourceLine(file, line);
    if (!source) break;
    text += std::to_string(line) + "\t" + *source + "\n";
    listNext_ = line + 1;
  }
  listFile_ = file;
  listCenter_ = 0;
  host_.Out(text);
}

// A bare list has three cases, tried in order: center on the spot a stop or frame command left,
// continue after the last lines shown, or list around the selected frame's pc. With an argument it
// lists around the line of the resolved location.
bool SourceCommands::List(std::string_view arguments) {
  const std::string text = Trim(arguments);
  std::string file;
  std::uint32_t center = 0;
  if (text.empty() && !listFile_.empty() && listCenter_ > 0) {
    const std::uint32_t first = listCenter_ > kListLines / 2 ? listCenter_ - kListLines / 2 : 1;
    // The center is used once: after this, a bare list continues from listNext_ even when the file
    // is not found.
    listCenter_ = 0;
    if (!session_.FindSource(listFile_))
      return host_.Fail(
          "cannot find " + listFile_ +
          " (looked beside the program and in the current folder; directory DIR adds a folder)");
    ListLines(listFile_, first, first + kListLines - 1);
    return true;
  }
  if (text.empty() && !listFile_.empty() && listNext_ > 0) {
    // Checking the first line beforehand turns a list past the end into an error instead of empty
    // output.
    if (!session_.SourceLine(listFile_, listNext_))
      return host_.Fail("line " + std::to_string(listNext_) + " is past the end of " + listFile_);
    ListLines(listFile_, listNext_, listNext_ + kListLines - 1);
    return true;
  }
  if (text.empty()) {
    if (!host_.NeedSession()) return false;
    const auto& frames = session_.Frames();
    const std::uint16_t pc = frames.empty() ? 0 : frames[session_.selectedFrame()].pc;
    const source::LineRecord* line = session_.info().LineAt(pc);
    if (line == nullptr)
      return host_.Fail("no line records at " + Hex4(pc) +
                        "; list FUNCTION or FILE:LINE shows source");
    file = line->file;
    center = line->line;
  } else {
    auto resolved = session_.ResolveCode(text);
    if (auto* error = std::get_if<Error>(&resolved)) return host_.Fail(*error);
    const source::LineRecord* line =
        session_.info().LineAt(std::get<source::CodeLocation>(resolved).address);
    if (line == nullptr) return host_.Fail("no line records for " + text);
    file = line->file;
    center = line->line;
    // A function is listed around its opening line, as it reads.
    if (const source::Function* function = session_.info().FindFunction(text);
        function && function->start)
      if (const source::LineRecord* opening = session_.info().LineAt(*function->start))
        center = opening->line;
  }
  // The file is looked up before listing, so a missing file gives a hint about directory rather
  // than an empty list.
  if (!session_.FindSource(file))
    return host_.Fail("cannot find " + file +
                      " (looked beside the program and in the current folder; "
                      "directory DIR adds a folder)");
  const std::uint32_t first = center > kListLines / 2 ? center - kListLines / 2 : 1;
  ListLines(file, first, first + kListLines - 1);
  return true;
}

bool SourceCommands::Directory(std::string_view arguments) {
  const std::string text = Trim(arguments);
  if (text.empty()) return host_.Fail("usage: directory DIR");
  std::error_code error;
  // The error_code form reports a failed check as false without throwing.
  if (!std::filesystem::is_directory(text, error)) return host_.Fail("no folder " + text);
  session_.AddSourceDirectory(text);
  host_.Out("Source files are looked for in " + text + " first.\n");
  return true;
}

// --- stops ---------------------------------------------------------------------------------

void SourceCommands::ShowStop(const std::string& headline) {
  // session_.TargetChanged comes first so that the frames and pc read below belong to this stop.
  // The stop then sets listCenter_, so the next bare list centers on the stopped line, and it ends
  // by showing every display.
  session_.TargetChanged();
  const auto& frames = session_.Frames();
  const std::uint16_t pc = frames.empty() ? 0 : frames[0].pc;
  std::string text = headline + " " + session_.DescribeAddress(pc);
  const source::LineRecord* line = session_.info().LineAt(pc);
  if (line != nullptr) text += " at " + line->file + ":" + std::to_string(line->line);
  text += "\n";
  if (line != nullptr)
    if (const auto source = session_.SourceLine(line->file, line->line))
      text += std::to_string(line->line) + "\t" + *source + "\n";
  if (const auto instruction = session_.InstructionAt(pc))
    text += session_.InstructionLine(*instruction, true) + "\n";
  host_.Out(text);
  if (line != nullptr) {
    listFile_ = line->file;
    listCenter_ = line->line;
  }
  ShowDisplays();
}

// A breakpoint stop that carries a message is still shown, and the message is then returned as a
// failure. Any other stop shows the stopped spot with its own headline.
bool SourceCommands::Report(const RunStop& stop, const std::string& headline) {
  switch (stop.kind) {
    case RunStop::Kind::Failed: return host_.Fail(stop.message);
    case RunStop::Kind::Gone: return host_.Fail("the target is gone");
    case RunStop::Kind::Breakpoint:
      ShowStop((stop.temporary ? "Temporary breakpoint " : "Breakpoint ") +
               std::to_string(stop.breakpoint) + ",");
      if (!stop.message.empty()) return host_.Fail(stop.message);
      return true;
    case RunStop::Kind::Arrived: ShowStop(headline); return true;
    // Ctrl-C, stop or the time limit: not where the command was going.
    case RunStop::Kind::Stopped: ShowStop("Stopped"); return true;
  }
  return true;
}

// Evaluates the condition at the current stop and loads the value. A float counts as true when it
// is not 0.0 and an integer when it is not 0; a value that is not scalar, or that fails to load,
// gives an error text instead.
std::variant<bool, std::string> SourceCommands::ConditionHolds(const std::string& condition) {
  session_.TargetChanged();
  auto value = session_.EvaluateText(condition);
  if (auto* error = std::get_if<Error>(&value)) return *error;
  source::Value& result = std::get<source::Value>(value);
  if (!source::IsScalar(*result.type)) return std::string("the condition is no number");
  if (auto error = session_.Load(result)) return *error;
  return source::IsFloatValue(result) ? source::AsFloat(result) != 0
                                      : source::AsInteger(result) != 0;
}

// Only parses the condition, so it can be set with no target attached; evaluation waits for
// ConditionHolds.
std::optional<std::string> SourceCommands::CheckCondition(const std::string& condition) {
  auto parsed = source::Expression::Parse(condition);
  if (auto* error = std::get_if<Error>(&parsed)) return "bad condition: " + *error;
  return std::nullopt;
}

// --- running -------------------------------------------------------------------------------

bool SourceCommands::StepResult(const StepOutcome& outcome, const std::string& headline) {
  switch (outcome.kind) {
    case StepOutcome::Kind::Done:
    case StepOutcome::Kind::TooLong:
      ShowStop(headline);
      if (!outcome.note.empty()) host_.Out("(" + outcome.note + ")\n");
      return true;
    case StepOutcome::Kind::StoppedElsewhere:
    case StepOutcome::Kind::Interrupted: {
      const auto& frames = session_.Frames();
      const std::uint16_t pc = frames.empty() ? 0 : frames[0].pc;
      if (const auto* hit = breakpoints_.At(0xFF000000u | pc))
        ShowStop("Breakpoint " + std::to_string(hit->number) + ",");
      else
        ShowStop("Stopped");
      return true;
    }
    case StepOutcome::Kind::Failed:
      return host_.Fail(outcome.note.empty() ? "the run failed" : outcome.note);
  }
  return true;
}

// Keeps the host quiet only while the operation runs, and returns the operation's outcome
// unchanged.
template <typename Operation>
StepOutcome SourceCommands::Quietly(Operation operation) {
  host_.Quiet(true);
  StepOutcome outcome = operation();
  host_.Quiet(false);
  return outcome;
}

// Repeats the step count times (1 by default) and stops at the first outcome that is not Done.
// stepi runs without Quietly. nexti, and step or next in a program without line records, go one
// instruction at a time, stepping over calls for nexti and next; otherwise a source line is
// stepped, over calls for next.
bool SourceCommands::Stepping(const Command& command) {
  if (!host_.NeedSession()) return false;
  const std::string& name = command.text;
  const std::uint32_t count = command.count.value_or(1);
  StepOutcome outcome;
  // The whole count is watched: Ctrl-C or stop ends it between two steps as well.
  host_.Watch(true);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The interrupt is checked only between steps; a single step that is interrupted comes back
    // through its own outcome.
    if (i > 0 && host_.Interrupted()) {
      outcome = {StepOutcome::Kind::Interrupted, {}};
      break;
    }
    if (name == "stepi")
      outcome = session_.StepInstruction(false);
    else if (name == "nexti" || !session_.hasLines())
      outcome =
          Quietly([&] { return session_.StepInstruction(name == "nexti" || name == "next"); });
    else
      outcome = Quietly([&] {
        return session_.StepLine(name == "next" ? source::LineMode::Over : source::LineMode::Into);
      });
    if (outcome.kind != StepOutcome::Kind::Done) break;
  }
  // Watching ends before the result is reported, whether the loop ran out or broke early.
  host_.Watch(false);
  return StepResult(outcome, "Stepped to");
}

// The frame is described before it runs, since finishing changes the frames. A failed finish is
// reported without the "Run till exit" line. A return value is shown only after a Done outcome
// with a known function, and "void" is passed over silently.
bool SourceCommands::Finish() {
  if (!host_.NeedSession()) return false;
  const std::size_t index = session_.selectedFrame();
  const std::string from = session_.DescribeFrame(index, true);
  const source::Function* function = nullptr;
  const StepOutcome outcome = Quietly([&] { return session_.Finish(index, &function); });
  if (outcome.kind == StepOutcome::Kind::Failed) return host_.Fail(outcome.note);
  host_.Out("Run till exit from " + from + "\n");
  if (!StepResult(outcome, "Returned to")) return false;
  if (outcome.kind != StepOutcome::Kind::Done || function == nullptr) return true;
  auto value = session_.ReturnValue(*function);
  if (auto* error = std::get_if<Error>(&value)) {
    if (*error != "void") host_.Out("(the value returned is not shown: " + *error + ")\n");
    return true;
  }
  host_.Out("Value returned: " + session_.Show(std::get<source::Value>(value), Format::Natural) +
            "\n");
  return true;
}

// Without a location, advance is refused and until steps one line in Until mode, or one
// instruction over calls when there are no line records. With a location it runs the target to
// that code address and reports the stop as "Stopped at".
bool SourceCommands::Until(std::string_view word, std::string_view arguments) {
  if (!host_.NeedSession()) return false;
  const std::string text = Trim(arguments);
  if (text.empty()) {
    if (word == "advance") return host_.Fail("usage: advance LOC");
    if (!session_.hasLines())
      return StepResult(Quietly([&] { return session_.StepInstruction(true); }), "Stepped to");
    return StepResult(Quietly([&] { return session_.StepLine(source::LineMode::Until); }),
                      "Stepped to");
  }
  const auto address = CodeAddress(text);
  if (auto* error = std::get_if<std::string>(&address)) return host_.Fail(*error);
  session_.TargetChanged();
  const RunStop stop = host_.RunTarget(std::get<std::uint16_t>(address));
  return Report(stop, "Stopped at");
}

// --- frames --------------------------------------------------------------------------------

bool SourceCommands::Backtrace(std::string_view arguments) {
  if (!host_.NeedSession()) return false;
  // Shows 64 frames by default; a count of 0 or text that is not a number is refused.
  const auto limit = Count(arguments, 64);
  if (!limit || *limit == 0) return host_.Fail("usage: backtrace [N]");
  const auto& frames = session_.Frames();
  std::string text;
  for (std::size_t i = 0; i < frames.size() && i < *limit; ++i) {
    text += session_.DescribeFrame(i, true) + "\n";
    if (!frames[i].doubt.empty()) text += "    (" + frames[i].doubt + ")\n";
  }
  host_.Out(text);
  return true;
}

bool SourceCommands::Frame(std::string_view word, std::string_view arguments) {
  if (!host_.NeedSession()) return false;
  // frame and f default to the selected frame, so a bare "frame" shows it again, while up and down
  // default to 1. With frame 2 selected, "up" selects 3 and "down 3" is refused.
  const auto count =
      Count(arguments, word == "frame" || word == "f" ? session_.selectedFrame() : 1);
  if (!count) return host_.Fail("usage: " + std::string(word) + " [N]");
  std::size_t index = *count;
  if (word == "up") index = session_.selectedFrame() + *count;
  if (word == "down") {
    if (*count > session_.selectedFrame())
      return host_.Fail("the innermost frame is selected already");
    index = session_.selectedFrame() - *count;
  }
  // SelectFrame judges whether the index exists; only after it succeeds are frames[index] and the
  // list center used.
  if (auto error = session_.SelectFrame(index)) return host_.Fail(*error);
  const auto& frames = session_.Frames();
  std::string text = session_.DescribeFrame(index, true) + "\n";
  if (const source::LineRecord* line = session_.info().LineAt(frames[index].pc)) {
    if (const auto source = session_.SourceLine(line->file, line->line))
      text += std::to_string(line->line) + "\t" + *source + "\n";
    listFile_ = line->file;
    listCenter_ = line->line;
  }
  host_.Out(text);
  return true;
}

// --- breakpoints ---------------------------------------------------------------------------

bool SourceCommands::Condition(std::string_view arguments) {
  const std::string text = Trim(arguments);
  const auto space = text.find(' ');
  const auto number = ParseNumber(text.substr(0, space));
  if (!number) return host_.Fail("usage: condition N [EXPR]");
  BreakpointList::Entry* entry = breakpoints_.Get(static_cast<int>(*number));
  if (entry == nullptr) return host_.Fail("no breakpoint " + text.substr(0, space));
  const std::string condition =
      space == std::string::npos ? std::string() : Trim(text.substr(space));
  if (!condition.empty())
    if (auto error = CheckCondition(condition)) return host_.Fail(*error);
  // The new ignore count is taken from the entry and its record before the condition is replaced,
  // and is then set again through breakpoints_.Ignore.
  const std::int32_t ignore = entry->ignore + entry->record->passCount - 1;
  entry->condition = condition;
  breakpoints_.Ignore(entry->number, ignore);
  host_.Out(condition.empty()
                ? "Breakpoint " + std::to_string(entry->number) + " stops unconditionally.\n"
                : "Breakpoint " + std::to_string(entry->number) + " stops only if " + condition +
                      ".\n");
  return true;
}

bool SourceCommands::Ignore(std::string_view arguments) {
  const auto words = Words(arguments);
  if (words.size() != 2) return host_.Fail("usage: ignore N COUNT");
  const auto number = ParseNumber(words[0]);
  const auto count = ParseNumber(words[1]);
  // Counts from 0x7FFFFFFF up are refused, so the cast to int32 keeps every accepted value.
  if (!number || !count || *count >= 0x7FFFFFFF) return host_.Fail("usage: ignore N COUNT");
  if (auto error =
          breakpoints_.Ignore(static_cast<int>(*number), static_cast<std::int32_t>(*count)))
    return host_.Fail(*error);
  host_.Out("Will ignore the next " + words[1] + " crossings of breakpoint " + words[0] + ".\n");
  return true;
}

// --- instructions --------------------------------------------------------------------------

bool SourceCommands::Disassemble(std::string_view arguments) {
  if (!host_.NeedSession()) return false;
  const std::string text = Trim(arguments);
  std::uint32_t first = 0, end = 0;
  if (const auto comma = text.find(','); comma != std::string::npos) {
    const auto start = CodeAddress(Trim(text.substr(0, comma)));
    if (auto* error = std::get_if<std::string>(&start)) return host_.Fail(*error);
    first = std::get<std::uint16_t>(start);
    std::string rest = Trim(text.substr(comma + 1));
    const bool relative = !rest.empty() && rest[0] == '+';
    const auto number = ParseNumber(relative ? rest.substr(1) : rest);
    if (!number) return host_.Fail("usage: disassemble START,END or START,+LENGTH");
    end = relative ? first + *number : *number;
  } else {
    std::uint16_t inside = 0;
    if (text.empty()) {
      const auto& frames = session_.Frames();
      inside = frames.empty() ? 0 : frames[session_.selectedFrame()].pc;
    } else {
      // A leading '*' is added when missing, so "0x200" and "*0x200" resolve the same.
      auto resolved = session_.ResolveCode(text.front() == '*' ? text : "*" + text);
      if (auto* error = std::get_if<Error>(&resolved)) return host_.Fail(*error);
      inside = std::get<source::CodeLocation>(resolved).address;
    }
    const source::Function* function = session_.info().FunctionAt(inside);
    if (function == nullptr)
      return host_.Fail("no function with debug records at " + Hex4(inside) +
                        "; give a range: disassemble START,+LENGTH");
    first = *function->start;
    end = *function->end + 1u;
    host_.Out("Dump of " + function->name + " (" + Hex4(first) + " to " + Hex4(end - 1) + "):\n");
  }
  // The range must be non-empty, inside 64 KiB of code and at most 4096 bytes long.
  if (end <= first || end > 0x10000) return host_.Fail("the range is empty or beyond code memory");
  if (end - first > 0x1000) return host_.Fail("at most 4096 bytes at a time");
  const auto& frames = session_.Frames();
  const std::uint16_t pc = frames.empty() ? 0 : frames[0].pc;
  std::string out;
  // The address moves by each instruction's length, so an instruction that starts before end is
  // shown whole even if it runs past it.
  for (std::uint32_t address = first; address < end;) {
    const auto instruction = session_.InstructionAt(static_cast<std::uint16_t>(address));
    if (!instruction) return host_.Fail("cannot read code at " + Hex4(address));
    out += session_.InstructionLine(*instruction, address == pc) + "\n";
    address += instruction->length;
  }
  host_.Out(out + "End of dump.\n");
  return true;
}

// "x/5i main" gives the format "5i" and a count of 5; a bare "x/i" gives 1. The format and count
// are checked before a session is asked for. The location may carry "code:" and is resolved as a
// code address, or failing that evaluated as an expression whose integer value is the address.
bool SourceCommands::ExamineInstructions(std::string_view word, std::string_view arguments) {
  const std::string_view format = word.substr(word.find('/') + 1);
  if (format.empty() || format.back() != 'i')
    return host_.Fail("x/FMT takes i (instructions): x/Ni LOC; for bytes use x SPACE:ADDR [COUNT]");
  const std::string digits(format.substr(0, format.size() - 1));
  const auto count = digits.empty() ? std::optional<std::uint32_t>(1) : ParseNumber(digits);
  if (!count || *count == 0 || *count > 1000) return host_.Fail("x/Ni takes a count of 1 to 1000");
  if (!host_.NeedSession()) return false;
  std::string text = Trim(arguments);
  std::uint16_t address = 0;
  const auto& frames = session_.Frames();
  const std::uint16_t pc = frames.empty() ? 0 : frames[0].pc;
  if (text.empty()) {
    address = pc;
  } else {
    if (text.starts_with("code:")) text = text.substr(5);
    auto resolved = session_.ResolveCode(text.front() == '*' ? text : "*" + text);
    if (auto* error = std::get_if<Error>(&resolved)) {
      auto value = session_.EvaluateText(text);  // $PC, or any expression giving an address
      // When neither way gives an address, the error shown is the one from resolving the location.
      if (std::holds_alternative<Error>(value)) return host_.Fail(*error);
      source::Value& number = std::get<source::Value>(value);
      if (!source::IsScalar(*number.type) || session_.Load(number)) return host_.Fail(*error);
      address = static_cast<std::uint16_t>(source::AsInteger(number));
    } else {
      address = std::get<source::CodeLocation>(resolved).address;
    }
  }
  std::string out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto instruction = session_.InstructionAt(address);
    if (!instruction) return host_.Fail("cannot read code at " + Hex4(address));
    out += session_.InstructionLine(*instruction, address == pc) + "\n";
    // Stops at the top of code memory instead of letting the 16-bit address wrap: at 0xFFFE an
    // instruction of length 3 ends the dump.
    if (address + instruction->length > 0xFFFF) break;
    address = static_cast<std::uint16_t>(address + instruction->length);
  }
  host_.Out(out);
  return true;
}

}  // namespace vardek::debug
