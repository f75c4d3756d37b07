#pragma once

#include <sys/types.h>

// The helper processes this program starts (the emulator stand-in, the co-simulation peer)
// end with it, whatever ends it: the normal way out ends them one by one; an error nobody
// caught (which aborts) or a fatal signal that can be caught ends them from the signal's
// handler before the program goes as the signal would have ended it.
namespace vardek::debug {

// Installs the handlers of the fatal signals that still have their default action (a
// sanitizer's own handler is left in place). Once, at the start of the program.
void EndChildrenWithTheProgram();

// Remembers a started child; false when no room is left (then only its owner ends it).
bool RememberChild(pid_t pid);
// Forgets a child that has been reaped.
void ForgetChild(pid_t pid);

// Sends SIGTERM to every remembered child. Safe inside a signal handler.
void EndRememberedChildren() noexcept;

}  // namespace vardek::debug
