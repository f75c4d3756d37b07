#include "debug/Console.h"

// clang-format off
#include <cstdio>
#include <editline/readline.h>
// clang-format on
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "debug/Completion.h"
#include "debug/Interrupts.h"

namespace vardek::debug {
namespace {

// libedit calls back without a context: one console at a time.
std::vector<std::string> completionWords;
std::vector<std::string> symbolWords;
bool cancelled = false;

char* NextMatch(const char* /*text*/, int state) {
  static std::size_t index = 0;
  if (state == 0) index = 0;
  if (index >= completionWords.size()) return nullptr;
  return ::strdup(completionWords[index++].c_str());
}

char** Complete(const char* text, int start, int /*end*/) {
  const CompletionSources sources{symbolWords, &PathsStartingWith};
  completionWords = debug::Complete(rl_line_buffer != nullptr ? rl_line_buffer : "",
                                    static_cast<std::size_t>(start), text, sources);
  // A space or a folder goes on with the next character, anything else with the next word.
  const bool goesOn = completionWords.size() == 1 &&
                      (completionWords[0].ends_with(':') || completionWords[0].ends_with('/'));
  rl_completion_append_character = goesOn ? '\0' : ' ';
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, &NextMatch);
}

// Reads the terminal itself, so that Ctrl-C and an end request reach the prompt: the signal
// handlers only wake this wait. Either one ends the line as the end of input would.
int ReadKey(FILE* /*stream*/) {
  for (;;) {
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {interrupts::WakeFd(), POLLIN, 0}};
    const int ready = ::poll(waits, interrupts::WakeFd() >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return EOF;
    }
    if (waits[1].revents != 0) {
      interrupts::Drain();
      if (interrupts::EndRequested() != 0) return EOF;
      if (interrupts::TakeInterrupt()) {
        cancelled = true;
        return EOF;
      }
    }
    if (waits[0].revents == 0) continue;
    unsigned char key = 0;
    const auto count = ::read(STDIN_FILENO, &key, 1);
    if (count == 1) return key;
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return EOF;
  }
}

}  // namespace

Console::Console(std::filesystem::path historyFile, std::size_t historySize)
    : historyFile_(std::move(historyFile)), historySize_(historySize) {
  rl_readline_name = "vardek-debug";
  rl_attempted_completion_function = &Complete;
  rl_catch_signals = 0;  // Ctrl-C is ours: libedit would hand it to the whole process group
  rl_getc_function = &ReadKey;
  interrupts::SetPromptTakesCtrlC(true);
  using_history();
  if (historySize_ > 0) {
    stifle_history(static_cast<int>(historySize_));
    read_history(historyFile_.c_str());
  }
}

Console::~Console() {
  interrupts::SetPromptTakesCtrlC(false);
  // The stifled history holds historySize_ lines at most. (libedit's history_truncate_file
  // would cut the file's header line, and the next read_history would find nothing.)
  if (historySize_ > 0) write_history(historyFile_.c_str());
}

std::optional<std::string> Console::ReadLine(const std::string& prompt, bool remember) {
  interrupts::Drain();
  interrupts::TakeInterrupt();  // a Ctrl-C during the last command does not cancel this line
  cancelled = false;
  char* line = readline(prompt.c_str());
  if (line == nullptr) {
    if (!cancelled) return std::nullopt;
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return std::string();
  }
  std::string text(line);
  std::free(line);
  if (remember && text.find_first_not_of(' ') != std::string::npos) add_history(text.c_str());
  return text;
}

void Console::SetSymbols(std::vector<std::string> names) { symbolWords = std::move(names); }

}  // namespace vardek::debug
