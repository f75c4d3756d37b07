/*
 * Handles signals for the debugger on POSIX. Ctrl-C counts as an interrupt only while a stop is
 * armed or the prompt takes it. Otherwise it requests an end, as SIGTERM and SIGHUP do: the signal
 * is recorded, an alarm starts a grace period, and a byte on a self-pipe wakes any poll. A second
 * end request, or the alarm, ends the process at once after stopping target processes and
 * restoring the terminal; fatal signals and std::terminate do the same cleanup first. FinishEnd
 * raises a recorded end signal again so the exit status shows it.
 */
#include "debug/Interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

#include "debug/TargetProcess.h"

namespace vardek::debug::interrupts {
namespace {

// Signals whose earlier actions are kept in fatalBefore, at the same index.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

// Self-pipe: handlers write a byte to the write end, and readers poll the read end to wake from a
// blocking wait.
int wakePipe[2] = {-1, -1};
// Ctrl-C presses not yet taken by TakeInterrupt.
std::atomic<int> interrupts{0};
// The first end signal received; 0 means none.
std::atomic<int> endSignal{0};
std::atomic<bool> stopArmed{false};
std::atomic<bool> promptTakesCtrlC{false};
termios savedTerminal{};
bool terminalSaved = false;
struct sigaction fatalBefore[std::size(kFatalSignals)];
std::string inputBuffer;  // main thread only

void Wake() {
  const char byte = 's';
  // The pipe is non-blocking, so a full pipe makes the write fail and it is ignored: a byte is
  // already waiting.
  [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
}

// Async-signal-safe: what must not outlive the debugger ends, and the terminal is as it was.
void EndTargetsAndRestoreTerminal() {
  EndTargetProcessesNow();
  if (terminalSaved) {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);  // a background debugger may still put its terminal back
    pthread_sigmask(SIG_BLOCK, &ttou, nullptr);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
}

[[noreturn]] void EndNow(int signal) {
  EndTargetsAndRestoreTerminal();
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its own handler runs; unblocking it lets raise deliver it with the
  // default action now, and _exit covers a return.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void RequestEnd(int signal) {
  int none = 0;
  // Only the first end signal is recorded; any later one, such as a second Ctrl-C during shutdown,
  // ends the process at once with the first signal.
  if (!endSignal.compare_exchange_strong(none, signal)) EndNow(endSignal.load());
  ::alarm(kEndGraceSeconds);
  Wake();
}

void OnInterrupt(int) {
  // Ctrl-C requests an end when an end is already under way, or when neither an armed stop nor the
  // prompt takes it.
  if (endSignal.load() != 0 || (!stopArmed.load() && !promptTakesCtrlC.load())) {
    RequestEnd(SIGINT);
    return;
  }
  ++interrupts;
  Wake();
}

void OnEndSignal(int signal) { RequestEnd(signal); }

void OnGraceOver(int) {
  if (const int signal = endSignal.load(); signal != 0) EndNow(signal);
}

void OnFatal(int signal, siginfo_t* info, void*) {
  EndTargetsAndRestoreTerminal();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == signal) ::sigaction(signal, &fatalBefore[i], nullptr);
  // A fault happens again on return and meets the earlier action; a sent signal is sent again.
  const bool sent = info == nullptr || info->si_code <= 0;
  if (sent || signal == SIGABRT || signal == SIGQUIT) ::raise(signal);
}

void OnTerminate() {
  EndTargetsAndRestoreTerminal();
  // abort raises SIGABRT, so OnFatal runs the cleanup again and passes the signal to the earlier
  // action.
  std::abort();
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Readers still retry poll and read on EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

void HandleFatal(int signal, struct sigaction* before) {
  struct sigaction action {};
  action.sa_sigaction = &OnFatal;
  sigemptyset(&action.sa_mask);
  // SA_SIGINFO supplies the si_code that OnFatal uses to tell a sent signal from a fault.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  ::sigaction(signal, &action, before);
}

}  // namespace

void Install() {
  // A second call changes nothing.
  if (wakePipe[0] >= 0) return;
  // If the pipe cannot be made, no handler is installed and WakeFd stays -1, so readers poll
  // standard input alone.
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The terminal state is saved only when standard input is a terminal; it is put back on abnormal
  // ends.
  terminalSaved = ::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  Handle(SIGINT, &OnInterrupt);
  Handle(SIGTERM, &OnEndSignal);
  Handle(SIGHUP, &OnEndSignal);
  Handle(SIGALRM, &OnGraceOver);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    HandleFatal(kFatalSignals[i], &fatalBefore[i]);
  std::set_terminate(&OnTerminate);
}

int WakeFd() { return wakePipe[0]; }

void Drain() {
  char bytes[64];
  // Reads until the non-blocking pipe is empty, so one wake is not seen twice.
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

void SetStopArmed(bool armed) { stopArmed = armed; }
void SetPromptTakesCtrlC(bool takes) { promptTakesCtrlC = takes; }
// Reports whether any Ctrl-C came since the last call, and clears the count.
bool TakeInterrupt() { return interrupts.exchange(0) != 0; }
int EndRequested() { return endSignal.load(); }

void FinishEnd() {
  const int signal = endSignal.load();
  if (signal == 0) return;
  ::alarm(0);
  ::signal(signal, SIG_DFL);
  // Cancels the grace alarm, restores the default action and unblocks the signal, so raise ends
  // the process by it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

std::optional<std::string> ReadInputLine() {
  for (;;) {
    // Lines are split from a buffer kept across calls, since one read may bring several lines.
    if (const auto end = inputBuffer.find('\n'); end != std::string::npos) {
      std::string line = inputBuffer.substr(0, end);
      inputBuffer.erase(0, end + 1);
      return line;
    }
    // Checked before each wait, so an end request makes the caller see end of input.
    if (EndRequested() != 0) return std::nullopt;
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
    const int ready = ::poll(waits, WakeFd() >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // A wake only drains the pipe; the loop then checks for an end request again.
    if (waits[1].revents != 0) Drain();
    if (waits[0].revents == 0) continue;
    char chunk[4096];
    const auto count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    // At end of file or a read error, a buffered line without its newline is returned once, and
    // the next call returns nullopt.
    if (count <= 0) {
      if (inputBuffer.empty()) return std::nullopt;
      return std::exchange(inputBuffer, {});  // a last line without its line end
    }
    inputBuffer.append(chunk, static_cast<std::size_t>(count));
  }
}

}  // namespace vardek::debug::interrupts
