/*
 * Runs a background watch that calls the stop callback when a time limit passes, when an interrupt
 * arrives or when an end has been requested, and can also hand each complete line of standard
 * input to a second callback. Arm starts the watch thread and Disarm ends it by writing a byte
 * into a private pipe that the thread polls alongside the interrupt wake descriptor. Arm disarms
 * first, so one watcher never runs two threads.
 */
#include "debug/StopWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "debug/Interrupts.h"

namespace vardek::debug {
namespace {

// Complete lines of standard input as they come; false at its end.
bool ReadLines(std::string& pending, const StopWatcher::Lines& lines) {
  char chunk[1024];
  const auto count = ::read(STDIN_FILENO, chunk, sizeof chunk);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // End of input or any other error calls the callback once with nullopt, and false drops standard
  // input from later polls.
  if (count <= 0) {
    lines(std::nullopt);
    return false;
  }
  pending.append(chunk, static_cast<std::size_t>(count));
  // Each newline cuts off one line and keeps any partial tail in pending for the next chunk;
  // "ab\r\ncd" delivers "ab" and keeps "cd".
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines(line);
  }
  return true;
}

}  // namespace

StopWatcher::StopWatcher() { static_cast<void>(::pipe2(quit_, O_CLOEXEC | O_NONBLOCK)); }

StopWatcher::~StopWatcher() {
  Disarm();
  for (int fd : quit_)
    if (fd >= 0) ::close(fd);
}

void StopWatcher::Arm(Stop stop, std::chrono::milliseconds limit, Lines lines) {
  Disarm();
  if (quit_[0] < 0) return;
  char drain[64];
  // The thread returns on a quit byte without reading it, so a byte left by an earlier Disarm is
  // drained here; otherwise the new watch would end at once.
  while (::read(quit_[0], drain, sizeof drain) > 0) {
  }
  interrupts::Drain();
  interrupts::TakeInterrupt();  // one from before the watch is not for this go
  interrupts::SetStopArmed(true);
  thread_ = std::thread(&StopWatcher::Watch, this, std::move(stop), limit, std::move(lines));
}

void StopWatcher::Disarm() {
  interrupts::SetStopArmed(false);
  if (!thread_.joinable()) return;
  const char byte = 'q';
  [[maybe_unused]] const auto written = ::write(quit_[1], &byte, 1);
  thread_.join();
}

void StopWatcher::Watch(Stop stop, std::chrono::milliseconds limit, Lines lines) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool limitPassed = false;
  bool endStopped = false;
  bool reading = static_cast<bool>(lines);
  std::string pending;
  while (true) {
    // An end asked for before the watch began, or while it ran.
    if (interrupts::EndRequested() != 0 && !endStopped) {
      endStopped = true;
      stop(false);
    }
    int timeout = -1;
    // The timeout is what is left to the deadline, clamped at zero: a 500 ms limit with 120 ms
    // gone gives 380. With no limit, or once it has fired, -1 waits without end.
    if (limit.count() > 0 && !limitPassed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<long long>(left.count(), 0));
    }
    // Poll ignores a descriptor of -1, so standard input is watched only while lines are still
    // being read.
    pollfd waits[3] = {{quit_[0], POLLIN, 0},
                       {interrupts::WakeFd(), POLLIN, 0},
                       {reading ? STDIN_FILENO : -1, POLLIN, 0}};
    const int ready = ::poll(waits, 3, timeout);
    if (ready < 0) continue;
    if (waits[0].revents != 0) return;
    if (ready == 0) {
      limitPassed = true;  // one stop for the limit; Ctrl-C can still send more
      stop(true);
      continue;
    }
    if (waits[1].revents != 0) {
      interrupts::Drain();
      if (interrupts::TakeInterrupt()) stop(false);
    }
    if (waits[2].revents != 0) reading = ReadLines(pending, lines);
  }
}

}  // namespace vardek::debug
