#pragma once

namespace vardek {

inline constexpr int kHostPrintBufferSize = 2048;

// Formats into a 2048-byte buffer (longer output is cut at 2047 characters) and sends the
// text to the host window: wParam 6 while a download is active, 12 otherwise.
[[gnu::format(printf, 1, 2)]] void HostPrint(const char* format, ...);
// HostPrint of "*** Error: %s\n".
void HostPrintError(const char* text);

}  // namespace vardek
