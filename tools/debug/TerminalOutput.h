#pragma once

#include <string_view>

// Everything the debugger prints, from any thread: its own text on standard output, errors on
// standard error, and the target's serial output as it comes, a line at a time. The two never
// run together: a serial line already shown but not ended is ended before other text.
namespace vardek::debug::terminal {

void Out(std::string_view text);
void Error(std::string_view text);
// The target's bytes: whole lines at once; the rest waits for its line end or FlushSerial.
void Serial(std::string_view bytes);
// Shows the start of a serial line that has not ended (at a stop, or when the line is quiet).
void FlushSerial();

}  // namespace vardek::debug::terminal
