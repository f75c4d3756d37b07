/*
 * Wraps the libedit readline interface: the constructor installs the completion hook and loads the
 * history file, ReadLine reads one line and records non-blank ones, and the destructor writes the
 * history back and cuts the file to 1000 entries. Completion uses file-level word lists because
 * the callbacks carry no context.
 */
#include "debug/Console.h"

// clang-format off
#include <cstdio>
#include <editline/readline.h>
// clang-format on

#include <cstdlib>
#include <cstring>

#include "debug/CommandParser.h"

namespace vardek::debug {
namespace {

// libedit calls back without a context: one console at a time.
std::vector<std::string> completionWords;
// Filled by SetSymbols and copied into completionWords whenever completion is past the first
// column.
std::vector<std::string> symbolWords;

// rl_completion_matches calls this with state 0 first and then with rising states until it returns
// null; the static index resumes the scan, and each match is returned as a malloc'd strdup copy.
char* NextMatch(const char* text, int state) {
  static std::size_t index = 0;
  if (state == 0) index = 0;
  const std::size_t length = std::strlen(text);
  while (index < completionWords.size()) {
    const std::string& word = completionWords[index++];
    if (word.compare(0, length, text) == 0) return ::strdup(word.c_str());
  }
  return nullptr;
}

char** Complete(const char* text, int start, int /*end*/) {
  completionWords.clear();
  // start 0 means the first word, which gets command names; later words get symbols, the space
  // prefixes and the words break and reg.
  if (start == 0) {
    for (const CommandInfo& info : CommandTable()) completionWords.emplace_back(info.name);
  } else {
    completionWords = symbolWords;
    for (const char* space : {"data:", "idata:", "xdata:", "code:", "sfr:", "break", "reg"})
      completionWords.emplace_back(space);
  }
  // Keeps libedit from falling back to its own file-name completion when nothing matches.
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, &NextMatch);
}

}  // namespace

Console::Console(std::filesystem::path historyFile) : historyFile_(std::move(historyFile)) {
  rl_readline_name = "vardek-debug";
  rl_attempted_completion_function = &Complete;
  using_history();
  read_history(historyFile_.c_str());
}

Console::~Console() {
  write_history(historyFile_.c_str());
  history_truncate_file(historyFile_.c_str(), 1000);
}

std::optional<std::string> Console::ReadLine(const std::string& prompt) {
  char* line = readline(prompt.c_str());
  if (line == nullptr) return std::nullopt;
  std::string text(line);
  // readline returns a malloc'd buffer, so it is freed once copied.
  std::free(line);
  // Lines of only spaces stay out of the history; a line holding only tabs still goes in.
  if (!text.empty() && text.find_first_not_of(' ') != std::string::npos) add_history(text.c_str());
  return text;
}

void Console::SetSymbols(std::vector<std::string> names) { symbolWords = std::move(names); }

}  // namespace vardek::debug
