#pragma once

#include <string_view>

// Everything the debugger prints, from any thread: its own text on standard output, errors on
// standard error, and the target's serial output as it comes. A serial line the target has not
// ended yet is ended before anything else is printed, so that the two never run together.
namespace vardek::debug::terminal {

void Out(std::string_view text);
void Error(std::string_view text);
void Serial(std::string_view bytes);

}  // namespace vardek::debug::terminal
