/*
 * Serialises all printing under one mutex so the debugger's text and the target's serial output
 * never run together. Serial bytes collect in serialRest, and only whole lines are written.
 * FlushSerial shows a pending partial line and marks it open, and the next Out or Error first ends
 * that line with a newline. Error flushes standard output before writing to standard error so the
 * two streams appear in order.
 */
#include "debug/TerminalOutput.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "debug/SerialText.h"

namespace vardek::debug::terminal {
namespace {

std::mutex printing;          // and the two below
bool serialLineOpen = false;  // a serial line shown without its end
std::string serialRest;       // the start of a serial line not shown yet

void Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void EndSerialLine() {
  if (!serialLineOpen) return;
  std::fputc('\n', stdout);
  serialLineOpen = false;
}

}  // namespace

void Out(std::string_view text) {
  const std::lock_guard lock(printing);
  EndSerialLine();
  Print(text);
  std::fflush(stdout);
}

void Error(std::string_view text) {
  const std::lock_guard lock(printing);
  EndSerialLine();
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void Serial(std::string_view bytes) {
  const std::string text = PrintableSerial(bytes);
  const std::lock_guard lock(printing);
  serialRest += text;
  // The last newline is used, so several lines that arrive together go out in one write; e.g.
  // "a\nb\nc" prints "a\nb\n" and keeps "c".
  const auto end = serialRest.rfind('\n');
  if (end == std::string::npos) return;
  Print(std::string_view(serialRest).substr(0, end + 1));
  std::fflush(stdout);
  serialRest.erase(0, end + 1);
  // A partial line shown earlier by FlushSerial is continued and ended by this text, so nothing is
  // left open.
  serialLineOpen = false;
}

void FlushSerial() {
  const std::lock_guard lock(printing);
  if (serialRest.empty()) return;
  Print(serialRest);
  std::fflush(stdout);
  serialRest.clear();
  serialLineOpen = true;
}

}  // namespace vardek::debug::terminal
