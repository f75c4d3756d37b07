// On Windows Ctrl-C is the console's control event, which the StopWatcher takes during a go;
// the debugger starts no target processes there, and nothing else asks it to end.
#include <iostream>

#include "debug/Interrupts.h"

namespace vardek::debug::interrupts {

void Install() {}
int WakeFd() { return -1; }
void Drain() {}
void SetStopArmed(bool) {}
void SetPromptTakesCtrlC(bool) {}
bool TakeInterrupt() { return false; }
int EndRequested() { return 0; }
void FinishEnd() {}

std::optional<std::string> ReadInputLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

}  // namespace vardek::debug::interrupts
