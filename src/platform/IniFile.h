#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vardek::platform {

// The private-profile text format: "[section]" lines and "key=value" lines; section and key
// names compare without regard to case.

// A parsed copy of one INI file, for reading several keys with one file read. A path that
// is missing or not a regular file (a named pipe, a device) reads as an empty file.
class IniSnapshot {
 public:
  static IniSnapshot Load(std::string_view driverPath);
  static IniSnapshot FromText(std::string text);

  // The key's value read as a decimal integer (leading blanks, an optional sign, the
  // leading digits; no digits read as 0), or the default when the key is missing.
  int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;

 private:
  // Where a section's lines lie in the text: from the line after its head to the next head.
  struct Body {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  std::string text_;
  // The first section of each name, by its name in lower case; the text is read and split
  // once, whatever the number of keys read.
  std::unordered_map<std::string, Body> sections_;
};

int ReadIniInt(std::string_view driverPath, std::string_view section, std::string_view key,
               int defaultValue);

// Replaces one key's value in place, creating the file, the section or the key where
// missing; every other line of the file stays byte for byte as it was. The new content is
// written beside the file and replaces it whole, under a cross-process lock that is waited
// for a bounded time. Returns false, with the old file untouched, when the file cannot be
// written (its folder is not created here), is not a regular file, or stays locked.
bool WriteIniString(std::string_view driverPath, std::string_view section, std::string_view key,
                    std::string_view value);

// How a key replaced in place is spelled: as the file has it, or as the caller gives it.
enum class KeySpelling { AsInFile, AsGiven };

// The text transformation behind WriteIniString.
std::string IniWithValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value, KeySpelling spelling = KeySpelling::AsInFile);

}  // namespace vardek::platform
