/*
 * Formats printf-style text in two passes. The first measures the length on a copy of the argument
 * list, and the second writes into a string of exactly that size.
 */
#include "link/TextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace vardek {

std::string FormatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  // A zero or negative length gives an empty string and skips the second pass.
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The +1 leaves room for the terminator, which lands in the string's own end slot.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace vardek
