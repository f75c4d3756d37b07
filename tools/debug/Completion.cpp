/*
 * Computes tab-completion candidates for the debugger prompt from the words already typed. The
 * first word picks the list: command names, file paths, info topics, set sub-words, or symbols
 * with memory-space prefixes, and a candidate is kept only if it starts with the word being typed.
 * WordsBefore splits the line up to the cursor, AddMatching filters each candidate, and
 * SymbolsAndSpaces handles the SPACE:SYMBOL form. PathsStartingWith lists folder entries for a
 * path prefix and can serve as the files callback of CompletionSources.
 */
#include "debug/Completion.h"

#include <algorithm>
#include <filesystem>

#include "debug/CommandParser.h"
#include "debug/Symbols.h"

namespace vardek::debug {
namespace {

// The spaces offered as "NAME:" prefixes when no colon has been typed yet; their text comes from
// SpaceName.
constexpr Space kSpaces[] = {Space::Data, Space::Idata, Space::Xdata, Space::Code, Space::Sfr};

// Commands whose arguments are numbers, text or nothing: no symbol fits them.
constexpr std::string_view kNoSymbols[] = {
    "delete",    "d",       "enable",     "disable",   "step",      "s",          "stepi", "si",
    "next",      "n",       "nexti",      "ni",        "finish",    "fin",        "stop",  "regs",
    "registers", "reset",   "history",    "settings",  "options",   "flashsetup", "quit",  "q",
    "exit",      "connect", "disconnect", "uart",      "backtrace", "bt",         "where", "frame",
    "f",         "up",      "down",       "undisplay", "ignore"};

// Splits line[0, start) at blanks and tabs, clamping start to the line's size; the word under the
// cursor is left out, so before.size() counts complete words: "set var co" with start 8 gives
// "set" and "var".
std::vector<std::string_view> WordsBefore(std::string_view line, std::size_t start) {
  std::vector<std::string_view> words;
  std::string_view head = line.substr(0, std::min(start, line.size()));
  while (!head.empty()) {
    const auto begin = head.find_first_not_of(" \t");
    if (begin == std::string_view::npos) break;
    head.remove_prefix(begin);
    const auto end = head.find_first_of(" \t");
    words.push_back(head.substr(0, end));
    // end is npos here, which must not reach remove_prefix.
    if (end == std::string_view::npos) break;
    head.remove_prefix(end);
  }
  return words;
}

// The candidate is offered with prefix in front, so a completion after "xdata:" keeps the space
// the user typed; the test is a case-sensitive prefix match against the whole word.
void AddMatching(std::vector<std::string>& out, std::string_view word, std::string_view prefix,
                 std::string_view candidate) {
  const std::string full = std::string(prefix) + std::string(candidate);
  if (full.starts_with(word)) out.push_back(full);
}

void SymbolsAndSpaces(std::vector<std::string>& out, std::string_view word,
                      const CompletionSources& sources) {
  // With a colon, the part before it must name a space, or there are no candidates at all; symbols
  // then come behind the typed "SPACE:" ("xdata:li" with symbol "line" gives "xdata:line").
  if (const auto colon = word.find(':'); colon != std::string_view::npos) {
    if (!SpaceFromName(word.substr(0, colon))) return;
    for (const std::string& symbol : sources.symbols)
      AddMatching(out, word, word.substr(0, colon + 1), symbol);
    return;
  }
  // Without a colon, space prefixes and bare symbols both compete, so "co" can give "code:" beside
  // symbols starting with co.
  for (const Space space : kSpaces) AddMatching(out, word, "", std::string(SpaceName(space)) + ":");
  for (const std::string& symbol : sources.symbols) AddMatching(out, word, "", symbol);
}

}  // namespace

std::vector<std::string> Complete(std::string_view line, std::size_t start, std::string_view word,
                                  const CompletionSources& sources) {
  const auto before = WordsBefore(line, start);
  std::vector<std::string> out;
  const std::string_view command = before.empty() ? std::string_view{} : before.front();
  // An empty before means the cursor is in the first word; help completes a command name only as
  // its first argument.
  if (before.empty() || ((command == "help" || command == "h") && before.size() == 1)) {
    for (const CommandInfo& info : CommandTable()) AddMatching(out, word, "", info.name);
  } else if (command == "load" || command == "directory" || command == "dir") {
    // Files come only for the first argument and only when a files callback is set; its list
    // replaces out and is then sorted like the rest.
    if (before.size() == 1 && sources.files) out = sources.files(word);
  } else if (command == "info") {
    if (before.size() == 1)
      for (const char* topic : {"break", "breakpoints", "locals", "args", "display", "frame"})
        AddMatching(out, word, "", topic);
  } else if (command == "set") {
    if (before.size() == 1)
      for (const char* what : {"reg", "var", "variable"}) AddMatching(out, word, "", what);
    else if (before[1] == "var" || before[1] == "variable")
      SymbolsAndSpaces(out, word, sources);
  } else if (std::find(std::begin(kNoSymbols), std::end(kNoSymbols), command) ==
             std::end(kNoSymbols)) {
    SymbolsAndSpaces(out, word, sources);
  }
  // Sort then unique drops repeats, such as a symbol listed twice.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Splits prefix at its last '/': the folder part is listed (the current folder when empty) and
// kept in front of each result, and the name part filters entries. Names starting with '.' show
// only when the name part is non-empty. An iterator error ends the listing, keeping what was
// found.
std::vector<std::string> PathsStartingWith(std::string_view prefix) {
  namespace fs = std::filesystem;
  const std::string text(prefix);
  const auto slash = text.rfind('/');
  const std::string folderPart = slash == std::string::npos ? "" : text.substr(0, slash + 1);
  const std::string namePart = slash == std::string::npos ? text : text.substr(slash + 1);
  std::vector<std::string> paths;
  std::error_code error;
  for (fs::directory_iterator it(folderPart.empty() ? "." : folderPart, error), end;
       !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(namePart) || (namePart.empty() && name.starts_with('.'))) continue;
    std::error_code ignored;
    // An is_directory error is ignored and the entry gets no trailing '/'.
    paths.push_back(folderPart + name + (it->is_directory(ignored) ? "/" : ""));
  }
  return paths;
}

}  // namespace vardek::debug
