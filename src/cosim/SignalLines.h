#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vardek {

inline constexpr std::size_t kAllWords = static_cast<std::size_t>(-1);

// The names a declaration line declares, one per position, at most maxNames of them: the first
// word is a label and is dropped; runs of blanks separate names like one blank.
std::vector<std::string> ParseDeclaration(std::string_view line, std::size_t maxNames = kAllWords);

// The first maxWords words of a value line, leading and trailing white space ignored, runs of
// blanks as one; the rest of the line is not looked at.
std::vector<std::string_view> SplitWords(std::string_view line, std::size_t maxWords = kAllWords);

// A word as a plain decimal conversion reads it: optional sign, then the leading digits; 0
// without digits; clamped to the 32-bit range.
std::int32_t WordValue(std::string_view word);

// " v0 v1 ..." in signed decimal, followed by "\n", into `line`.
void FormatValueLine(const std::vector<std::int32_t>& values, std::string& line);

}  // namespace vardek
