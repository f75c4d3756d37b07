#pragma once

#include <string>

namespace vardek {

// printf-style formatting into a string of whatever length the text needs.
[[gnu::format(printf, 1, 2)]] std::string FormatText(const char* format, ...);

}  // namespace vardek
