// The console without line editing, where libedit is not to be had (Windows): plain lines
// from standard input, no history file and no completion.
#include <iostream>

#include "debug/Console.h"

namespace vardek::debug {

Console::Console(std::filesystem::path historyFile, std::size_t historySize)
    : historyFile_(std::move(historyFile)), historySize_(historySize) {}

Console::~Console() = default;

std::optional<std::string> Console::ReadLine(const std::string& prompt, bool /*remember*/) {
  std::cout << prompt << std::flush;
  std::string text;
  if (!std::getline(std::cin, text)) return std::nullopt;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

void Console::SetSymbols(std::vector<std::string> /*names*/) {}

}  // namespace vardek::debug
