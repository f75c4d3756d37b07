/*
 * Converts between the target's serial bytes and text. PrintableSerial escapes every byte a
 * terminal could act on, and ParseSerialText reads the escapes a user types into bytes. Parsing
 * stops at the first bad escape and returns the error text in place of the bytes.
 */
#include "debug/SerialText.h"

#include <cstdio>

namespace vardek::debug {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PrintableSerial(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Carriage returns are dropped, so "ok\r\n" shows as one line end.
    if (byte == '\r') continue;
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte < 0x7F)) {
      text += c;
      continue;
    }
    // The largest output, "\xFF" plus its NUL, takes 5 of the 8 bytes; a byte of 0x1B becomes
    // "\x1B".
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += escaped;
  }
  return text;
}

std::variant<SerialBytes, std::string> ParseSerialText(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // A trailing backslash has no escape letter to read, so "abc\" is refused.
    if (++i >= text.size()) return std::string("a lone \\ at the end");
    switch (text[i]) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 't': bytes += '\t'; break;
      case '0': bytes += '\0'; break;
      case '\\': bytes += '\\'; break;
      case '"': bytes += '"'; break;
      case 'x': {
        // Each digit is checked against the text's end; "\x4" at the end gives high 4 and low -1,
        // and so an error.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::string("\\x needs two hex digits");
        // "\x41" adds 'A'. i then skips both digits, and the loop's ++i moves past the second one.
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::string("unknown escape \\") + text[i] +
               " (use \\n \\r \\t \\0 \\\\ \\\" or \\xNN)";
    }
  }
  return SerialBytes{std::move(bytes)};
}

}  // namespace vardek::debug
