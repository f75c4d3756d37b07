/*
 * Formats text and sends it to the host window, passing the buffer's address as the message's
 * lParam; errors get a fixed prefix.
 */
#include "host/HostOutput.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "host/DriverState.h"
#include "platform/HostUi.h"

namespace vardek {

void HostPrint(const char* format, ...) {
  char text[kHostPrintBufferSize];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const HostStateRecord& s = HostState();
  const std::uintptr_t kind =
      s.downloadActive.load() != 0 ? VARDEK_MSG_PRINT_DOWNLOAD : VARDEK_MSG_PRINT;
  // The text lives in this stack frame, so it is valid only until SendHostMessage returns.
  platform::SendHostMessage(s.hostWindow.load(), s.hostMessage.load(), kind,
                            reinterpret_cast<std::intptr_t>(text));
}

void HostPrintError(const char* text) { HostPrint("*** Error: %s\n", text); }

}  // namespace vardek
