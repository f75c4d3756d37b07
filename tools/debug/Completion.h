#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardek::debug {

// What the prompt completes from besides the command names.
struct CompletionSources {
  std::span<const std::string> symbols;
  // The paths that start with a prefix, folders ending in '/'.
  std::function<std::vector<std::string>(std::string_view prefix)> files;
};

// The words that may replace `word`, the word being typed, which starts at `start` in `line`:
// command names first on the line and after help, files after load and directory, the words
// of info and set,
// and elsewhere symbols and memory spaces ("xdata:"), also after a space ("xdata:li" gives
// "xdata:line"). Sorted, without repeats.
std::vector<std::string> Complete(std::string_view line, std::size_t start, std::string_view word,
                                  const CompletionSources& sources);

// The file system's paths that start with prefix.
std::vector<std::string> PathsStartingWith(std::string_view prefix);

}  // namespace vardek::debug
