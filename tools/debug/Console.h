#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vardek::debug {

// The interactive prompt on libedit: line editing, a history kept in a file and bounded, and
// completion of command names, symbols, memory spaces and files. Ctrl-C cancels the line being
// typed, as in gdb; Ctrl-D on an empty line ends the input.
class Console {
 public:
  // historySize 0 keeps no history.
  Console(std::filesystem::path historyFile, std::size_t historySize);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The line typed; an empty one after Ctrl-C; none at the end of the input or when the
  // debugger is asked to end. A remembered line goes into the history.
  std::optional<std::string> ReadLine(const std::string& prompt, bool remember = true);
  void SetSymbols(std::vector<std::string> names);

 private:
  std::filesystem::path historyFile_;
  std::size_t historySize_;
};

}  // namespace vardek::debug
