#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vardek::debug {

// The interactive prompt on libedit: line editing, a history kept in a file, and completion of
// command names, then of symbols and memory spaces.
class Console {
 public:
  explicit Console(std::filesystem::path historyFile);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Nullopt at the end of the input (Ctrl-D).
  std::optional<std::string> ReadLine(const std::string& prompt);
  void SetSymbols(std::vector<std::string> names);

 private:
  std::filesystem::path historyFile_;
};

}  // namespace vardek::debug
