// What Tab offers at the prompt: commands, symbols, memory spaces and files, by place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "debug/Completion.h"

namespace vardek::debug {
namespace {

// fib and fibonacci, and line and lines, share prefixes, so one word can match several symbols.
const std::vector<std::string> kSymbols{"fib", "fibonacci", "line", "lines", "done"};

// Returns those of three fixed paths that start with the prefix. Complete calls it wherever a file
// name fits, as after load or directory.
std::vector<std::string> FakeFiles(std::string_view prefix) {
  std::vector<std::string> files;
  for (const char* path : {"build/", "build/examples/ticker.ihx", "compute.ihx"})
    if (std::string_view(path).starts_with(prefix)) files.emplace_back(path);
  return files;
}

TEST(CompletionTest, OffersWhatFitsWhereTheWordIs) {
  const CompletionSources sources{kSymbols, &FakeFiles};
  struct Case {
    const char* line;  // the word being typed is the last one
    std::vector<std::string> offered;
  };
  // What is offered depends on the command and the word's position: a command name, a subcommand
  // of info or set, a symbol, a space: prefix, or a file. go offers both data: and done, an
  // unknown space such as rom: offers nothing, and words after next, delete, uart or set reg get
  // nothing.
  for (const Case& c : {
           Case{"br", {"break"}},
           Case{"  dis", {"disable", "disassemble", "disconnect", "display"}},
           Case{"help fl", {"flashsetup"}},
           Case{"break fi", {"fib", "fibonacci"}},
           Case{"x xd", {"xdata:"}},
           Case{"x xdata:li", {"xdata:line", "xdata:lines"}},
           Case{"x rom:li", {}},
           Case{"print l", {"line", "lines"}},
           Case{"go d", {"data:", "done"}},
           Case{"load b", {"build/", "build/examples/ticker.ihx"}},
           Case{"load compute.ihx ", {}},
           Case{"info b", {"break", "breakpoints"}},
           Case{"info l", {"locals"}},
           Case{"set r", {"reg"}},
           Case{"set v", {"var", "variable"}},
           Case{"set var l", {"line", "lines"}},
           Case{"set reg l", {}},
           Case{"directory b", {"build/", "build/examples/ticker.ihx"}},
           Case{"next f", {}},
           Case{"tbreak fi", {"fib", "fibonacci"}},
           Case{"delete f", {}},
           Case{"uart f", {}},
       }) {
    const std::string_view line = c.line;
    const auto blank = line.find_last_of(' ');
    // The word starts one past the last blank. "load compute.ihx " therefore ends in an empty word
    // after the file, for which nothing is offered.
    const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
    EXPECT_EQ(Complete(line, start, line.substr(start), sources), c.offered) << c.line;
  }
}

// PathsStartingWith reads the real folder: directories end in a slash, a dot file is left out for
// the bare folder prefix, and a missing folder gives nothing.
TEST(CompletionTest, PathsComeFromTheFileSystemWithFoldersMarked) {
  const auto folder = std::filesystem::path(testing::TempDir()) / "vardek-completion";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "examples");
  std::ofstream(folder / "ticker.ihx") << ":00000001FF\n";
  std::ofstream(folder / ".hidden") << "";
  const std::string base = folder.string() + "/";
  EXPECT_EQ(PathsStartingWith(base + "t"), (std::vector<std::string>{base + "ticker.ihx"}));
  auto all = PathsStartingWith(base);
  // Directory order is not fixed, so the list is sorted before comparing.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{base + "examples/", base + "ticker.ihx"}));
  EXPECT_TRUE(PathsStartingWith(base + "missing/x").empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vardek::debug
