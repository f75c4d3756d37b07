/*
 * Moves bytes between the model's serial port and a pseudo-terminal master, on a thread that polls
 * the master and an eventfd. The model's output listener writes the eventfd to wake that thread.
 * The stop listener calls Pass on the core's thread, so output reaches the line before the stop
 * shows. Pass and the serving loop share pending_ under passing_. Writes go out as far as the
 * master takes them, and the rest waits for POLLOUT.
 */
#include "sim/uart/UartRelay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

namespace vardek::sim {
namespace {

constexpr std::size_t kReadChunk = 4096;

UniqueFd MakeWakeFd() {
  // Non-blocking, so draining the counter never blocks; several wakes add up and are drained by
  // one read.
  UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

UartRelay::UartRelay(TargetModel& model)
    : model_(model),
      wakeFd_(MakeWakeFd()),
      thread_([this](const std::stop_token& stop) { Serve(stop); }) {
  model_.SetSerialOutputListener([this] { Wake(); });
  model_.SetStopListener([this] { Pass(); });
}

UartRelay::~UartRelay() {
  // The listeners are removed first, so the model stops calling Wake or Pass on an object being
  // destroyed.
  model_.SetStopListener({});
  model_.SetSerialOutputListener({});
  thread_.request_stop();
  // The wake makes the poll, which has no timeout, return so the loop sees the stop request.
  Wake();
  thread_.join();
}

void UartRelay::Wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wakeFd_.Get(), &one, sizeof one);
}

void UartRelay::Pass() {
  const std::scoped_lock lock(passing_);
  pending_ += model_.TakeSerialOutput();
  // Only the newest kPendingLimit bytes are kept: with 70 KiB pending, the oldest 6 KiB are
  // dropped.
  if (pending_.size() > kPendingLimit) pending_.erase(0, pending_.size() - kPendingLimit);
  if (pending_.empty()) return;
  const auto written = ::write(pty_.Master(), pending_.data(), pending_.size());
  // A partial write keeps the unwritten tail; a failed write keeps everything for a later pass.
  if (written > 0) pending_.erase(0, static_cast<std::size_t>(written));
}

void UartRelay::Serve(const std::stop_token& stop) {
  std::array<char, kReadChunk> buffer{};
  while (!stop.stop_requested()) {
    bool waiting = false;
    {
      const std::scoped_lock lock(passing_);
      waiting = !pending_.empty();
    }
    // POLLOUT is asked for only when output waits; otherwise a writable master would wake poll
    // again and again.
    const short out = waiting ? POLLOUT : 0;
    std::array<pollfd, 2> fds{
        pollfd{.fd = pty_.Master(), .events = static_cast<short>(POLLIN | out), .revents = 0},
        pollfd{.fd = wakeFd_.Get(), .events = POLLIN, .revents = 0}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Any poll error other than a signal ends the serving thread.
      return;
    }
    if (fds[1].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto drained = ::read(wakeFd_.Get(), &count, sizeof count);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      const auto count = ::read(pty_.Master(), buffer.data(), buffer.size());
      if (count > 0)
        model_.FeedSerialInput(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
    Pass();
  }
}

}  // namespace vardek::sim
