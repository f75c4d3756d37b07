#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vardek::debug {

// The project file that keeps the driver's option text between runs, as the host keeps it
// with a project. A project folder may be shared: no link in it is followed, no pipe waited
// on, and the file is replaced whole, so that a failed write keeps the old text.

struct ProjectOptions {
  std::string text;     // the first line; empty when there is no file
  std::string problem;  // why the file there could not be read, or empty
};

// What the project file holds when it is not a regular file.
inline constexpr const char* kNotRegular = "not a regular file";

// The option text in a project file's text: its first line without the line end and the
// blanks after it.
std::string OptionLine(std::string_view fileText);

ProjectOptions ReadProjectOptions(const std::filesystem::path& file);
// Writes the text as the file's one line; why it was not written, or nothing.
std::optional<std::string> WriteProjectOptions(const std::filesystem::path& file,
                                               std::string_view text);

}  // namespace vardek::debug
