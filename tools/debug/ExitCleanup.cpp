#include "debug/ExitCleanup.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace vardek::debug {
namespace {

// Lock-free, so that a signal handler can read it while the program changes it.
std::array<std::atomic<pid_t>, 8> children{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The signals that end the program and can be caught. SIGINT belongs to the run control
// (it stops a running target).
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS, SIGFPE,  SIGILL};

void OnFatalSignal(int signal) {
  EndRememberedChildren();
  // The handler was reset on entry: the signal now ends the program as it would have.
  ::raise(signal);
}

}  // namespace

void EndChildrenWithTheProgram() {
  for (const int signal : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(signal, &action, nullptr);
  }
}

bool RememberChild(pid_t pid) {
  for (auto& slot : children) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return true;
  }
  return false;
}

void ForgetChild(pid_t pid) {
  for (auto& slot : children) {
    pid_t known = pid;
    slot.compare_exchange_strong(known, 0);
  }
}

void EndRememberedChildren() noexcept {
  for (const auto& slot : children) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(pid, SIGTERM);
  }
}

}  // namespace vardek::debug
