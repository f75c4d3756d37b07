#pragma once

#include <optional>
#include <string>

// Ctrl-C and the signals that end the debugger, turned into events that a thread waits for:
// the handlers only count, set flags and write to a pipe. One set per process, installed by
// main before anything starts.
//
// Ctrl-C (SIGINT) is an interrupt: it stops a go or step, and the prompt cancels its line. Where
// nothing takes it (a script's run, outside a go), it asks the debugger to end, as SIGTERM and
// SIGHUP do. An end request lets the debugger end its session and its target processes in
// order; a second one, or kEndGrace after the first, ends the target processes and the debugger
// at once. A crash, SIGQUIT and an uncaught exception end the target processes first.
namespace vardek::debug::interrupts {

inline constexpr unsigned kEndGraceSeconds = 10;

// Installs the handlers, and std::terminate's; keeps the terminal's settings to restore them
// when the debugger has to end at once.
void Install();
// Readable after every signal above; Drain before the next wait.
int WakeFd();
void Drain();

// Whether a thread waits to stop a go or step (the StopWatcher) and takes Ctrl-C for it.
void SetStopArmed(bool armed);
// Whether someone takes Ctrl-C at all outside a go (the interactive prompt). When not, Ctrl-C
// there asks the debugger to end.
void SetPromptTakesCtrlC(bool takes);
// The Ctrl-C presses since the last call, taken.
bool TakeInterrupt();

// The signal that asked the debugger to end, else 0.
int EndRequested();
// After the orderly end: when a signal asked for it, dies of that signal, so that the parent
// sees why; returns otherwise.
void FinishEnd();

// A line of standard input without its line end; none at the end of the input or once the
// debugger is asked to end.
std::optional<std::string> ReadInputLine();

}  // namespace vardek::debug::interrupts
