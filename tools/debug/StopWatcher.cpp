/*
 * Turns Ctrl-C and an optional time limit into calls of a stop callback, using a pipe that a
 * signal handler can write to. The constructor makes the pipe and installs the SIGINT handler; the
 * handler writes an interrupt byte only while a watch is armed. Arm starts a thread that polls the
 * read end, and Disarm sends a quit byte and joins that thread. Arm disarms any earlier watch
 * first, so only one thread watches at a time.
 */
#include "debug/StopWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace vardek::debug {
namespace {

constexpr char kInterrupt = 'i';
constexpr char kQuit = 'q';

// Atomics because the signal handler reads them; -1 leaves the handler nothing to write to.
std::atomic<int> interruptFd{-1};
std::atomic<bool> armed{false};

void OnInterrupt(int) {
  const int fd = interruptFd.load();
  if (fd >= 0 && armed.load()) {
    const char byte = kInterrupt;
    [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
  }
}

}  // namespace

StopWatcher::StopWatcher() {
  // When the pipe cannot be made, no handler is installed and Arm later returns without watching.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  interruptFd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

StopWatcher::~StopWatcher() {
  Disarm();
  interruptFd = -1;
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

void StopWatcher::Arm(Stop stop, std::chrono::milliseconds limit) {
  Disarm();
  if (pipe_[0] < 0) return;
  char drain[64];
  // Empties bytes left in the pipe before arming, so they cannot end this watch at once.
  while (::read(pipe_[0], drain, sizeof drain) > 0) {
  }
  armed = true;
  thread_ = std::thread(&StopWatcher::Watch, this, std::move(stop), limit);
}

void StopWatcher::Disarm() {
  // Cleared before the quit byte is sent, so the handler stops writing while the thread is joined.
  armed = false;
  if (!thread_.joinable()) return;
  const char byte = kQuit;
  [[maybe_unused]] const auto written = ::write(pipe_[1], &byte, 1);
  thread_.join();
}

void StopWatcher::Watch(Stop stop, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool limitPassed = false;
  while (true) {
    int timeout = -1;
    if (limit.count() > 0 && !limitPassed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Clamped at zero, so once the deadline has passed poll returns at once; a 500 ms limit with
      // 200 ms gone waits 300 ms.
      timeout = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    pollfd waiting{pipe_[0], POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeout);
    if (ready == 0) {
      limitPassed = true;  // one stop for the limit; Ctrl-C can still send more
      stop(true);
      continue;
    }
    char byte = 0;
    // A failed poll, such as one cut off by a signal, or a failed read just waits again.
    if (ready < 0 || ::read(pipe_[0], &byte, 1) != 1) continue;
    if (byte == kQuit) return;
    stop(false);
  }
}

}  // namespace vardek::debug
