#pragma once

#include <string>
#include <string_view>

namespace vardek::platform {

// The driver's texts are UTF-8; the system's wide functions take UTF-16.
std::wstring Widen(std::string_view utf8);
// A text in the system's ANSI code page, as a 32-bit host hands its texts over.
std::wstring WidenAnsi(std::string_view ansi);
std::string Narrow(std::wstring_view utf16);

}  // namespace vardek::platform
