#include "debug/TerminalOutput.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "debug/SerialText.h"

namespace vardek::debug::terminal {
namespace {

std::mutex printing;
bool serialLineOpen = false;  // under printing

void EndSerialLine() {
  if (!serialLineOpen) return;
  std::fputc('\n', stdout);
  serialLineOpen = false;
}

}  // namespace

void Out(std::string_view text) {
  const std::lock_guard lock(printing);
  EndSerialLine();
  std::fwrite(text.data(), 1, text.size(), stdout);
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
  if (text.empty()) return;
  const std::lock_guard lock(printing);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  serialLineOpen = text.back() != '\n';
}

}  // namespace vardek::debug::terminal
