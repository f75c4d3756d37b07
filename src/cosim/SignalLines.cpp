/*
 * Cuts the link's space-separated text lines into words and names, reads a word as a clamped
 * 32-bit decimal number, and writes a list of values back as one line ending in a newline. The
 * returned words are views into the caller's line, which must outlive them.
 */
#include "cosim/SignalLines.h"

#include <charconv>
#include <limits>

namespace vardek {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Only a blank splits words: "a\tb c" gives "a\tb" and "c"; an empty or all-white line gives no
// words.
std::vector<std::string_view> SplitWords(std::string_view line, std::size_t maxWords) {
  std::vector<std::string_view> words;
  std::size_t at = line.find_first_not_of(kWhiteSpace);
  while (at != std::string_view::npos && words.size() < maxWords) {
    // Words are cut at blanks; other white space only ends a word at its edges.
    std::size_t end = line.find(' ', at);
    std::string_view word = line.substr(at, end == std::string_view::npos ? end : end - at);
    const std::size_t last = word.find_last_not_of(kWhiteSpace);
    word = last == std::string_view::npos ? std::string_view{} : word.substr(0, last + 1);
    if (!word.empty()) words.push_back(word);
    if (end == std::string_view::npos) break;
    at = line.find_first_not_of(kWhiteSpace, end);
  }
  return words;
}

// The first word is a label and is skipped: "in a b" gives a and b, " a b" gives the same with an
// empty label, and "abc" gives abc.
std::vector<std::string> ParseDeclaration(std::string_view line, std::size_t maxNames) {
  // Not trimmed first: a line that begins with a blank has an empty label.
  const std::size_t space = line.find(' ');
  std::vector<std::string> names;
  if (space == std::string_view::npos) {
    // A line without a blank is one name.
    const std::size_t last = line.find_last_not_of(kWhiteSpace);
    if (last != std::string_view::npos && maxNames > 0)
      names.emplace_back(line.substr(0, last + 1));
    return names;
  }
  for (std::string_view word : SplitWords(line.substr(space + 1), maxNames))
    names.emplace_back(word);
  return names;
}

// Reads digits after an optional sign and stops at the first non-digit: "12x" gives 12 and "abc"
// gives 0; the magnitude is capped at 2^31, so a large negative number gives INT32_MIN and a large
// positive one gives INT32_MAX.
std::int32_t WordValue(std::string_view word) {
  std::size_t at = word.find_first_not_of(kWhiteSpace);
  if (at == std::string_view::npos) return 0;
  bool negative = false;
  if (word[at] == '+' || word[at] == '-') negative = word[at++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; at < word.size() && IsDigit(word[at]); ++at) {
    value = value * 10 + (word[at] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

// Each value is preceded by a blank, so {1, -2} becomes " 1 -2\n"; the 16-byte buffer holds the
// longest 32-bit number, which is 11 characters.
void FormatValueLine(const std::vector<std::int32_t>& values, std::string& line) {
  line.clear();
  char text[16];
  for (const std::int32_t value : values) {
    line += ' ';
    const auto result = std::to_chars(text, text + sizeof text, value);
    line.append(text, result.ptr);
  }
  line += '\n';
}

}  // namespace vardek
