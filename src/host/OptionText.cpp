/*
 * Turns the project's option text into the port, speed and option bits of DriverSettings, and back
 * again. ParseOptionString first resets those fields to defaults, then hands the text after each
 * '-' and its letter to ReadNumber. FormatOptionString writes the current fields.
 */
#include "host/OptionText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "settings/DriverSettings.h"

namespace vardek {
namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A decimal number as "%d" reads it: leading blanks, an optional sign, digits.
std::optional<std::int32_t> ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Digits read once value passes INT_MAX are consumed but not added, so the int64 cannot
    // overflow. '-2147483648' reaches 2147483648 and negates to INT_MIN, while '99999999999'
    // clamps to INT_MAX.
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
  }
  value = std::clamp<std::int64_t>(negative ? -value : value, INT_MIN, INT_MAX);
  return static_cast<std::int32_t>(value);
}

}  // namespace

void ParseOptionString(std::string_view name, std::string_view options) {
  DriverSettingsRecord::Block& block = DriverSettings().block;
  std::memset(block.nameText, 0, sizeof block.nameText);
  // One byte stays free, so the zeroed field keeps its terminator.
  name = name.substr(0, std::min(name.size(), sizeof block.nameText - 1));
  std::copy(name.begin(), name.end(), block.nameText);
  block.SerialPort = 3;
  block.BaudRate = 115200;
  block.Options = kOptionDownloadAll;
  for (std::size_t minus = options.find('-'); minus != std::string_view::npos;
       minus = options.find('-', minus + 1)) {
    if (minus + 1 >= options.size()) break;
    // The number starts right after the letter, and a letter at the very end gives an empty text
    // that is skipped. Example: '-S2 -B9600' sets port 2 and speed 9600 and keeps the default
    // option bits. A repeated letter takes its last value.
    const auto value = ReadNumber(options.substr(minus + 2));
    if (!value) continue;
    switch (options[minus + 1]) {
      case 'B': block.BaudRate = *value; break;
      case 'O': block.Options = static_cast<std::uint32_t>(*value); break;
      case 'S': block.SerialPort = *value; break;
      default: break;
    }
  }
}

void FormatOptionString(char* output, std::size_t capacity) {
  if (output == nullptr || capacity == 0) return;
  const DriverSettingsRecord::Block& block = DriverSettings().block;
  std::snprintf(output, capacity, "-S%d -B%d -O%d", block.SerialPort, block.BaudRate,
                static_cast<int>(block.Options));
}

}  // namespace vardek
