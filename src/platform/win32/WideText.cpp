/*
 * Converts UTF-8 or ANSI-code-page text to UTF-16 and back, calling each system conversion twice:
 * once to measure the result, once to fill a string of exactly that size.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

namespace vardek::platform {

namespace {

std::wstring WidenFrom(UINT codePage, std::string_view text) {
  // Empty input returns at once, since a zero-length conversion is reported as failure.
  if (text.empty()) return {};
  // The length is passed explicitly, so no terminator is needed or counted.
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  // A failed measure, 0, gives an empty string instead of a negative size.
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring Widen(std::string_view utf8) { return WidenFrom(CP_UTF8, utf8); }

std::wstring WidenAnsi(std::string_view ansi) { return WidenFrom(CP_ACP, ansi); }

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace vardek::platform
