/*
 * Replays recorded request frames over a raw, non-blocking tty and times them. Each request is
 * written in full, then the erase pause follows where the command is an erase, and then exactly as
 * many answer bytes as were recorded are read and discarded, with each wait bounded by three
 * seconds.
 */
#include "PlainReplay.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "sim/emu/Frames.h"

namespace vardek::bench {
namespace {

constexpr int kAnswerLimitMs = 3000;

}  // namespace

PlainReplay::PlainReplay(const std::filesystem::path& port)
    : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  termios line{};
  if (fd_ < 0 || ::tcgetattr(fd_, &line) != 0) return;
  ::cfmakeraw(&line);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  // If raw mode cannot be set, the descriptor is closed and fd_ is set to -1, so ok() reports
  // false.
  if (::tcsetattr(fd_, TCSANOW, &line) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

PlainReplay::~PlainReplay() {
  if (fd_ >= 0) ::close(fd_);
}

bool PlainReplay::ReadAll(std::size_t count) const {
  std::array<std::uint8_t, 1024> buffer{};
  while (count > 0) {
    const ssize_t got = ::read(fd_, buffer.data(), std::min(count, buffer.size()));
    if (got > 0) {
      count -= static_cast<std::size_t>(got);
      continue;
    }
    // A read of zero bytes means end of file, and any error other than no-data-yet or an interrupt
    // ends the read with false.
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
    pollfd waiting{fd_, POLLIN, 0};
    // A poll that times out after kAnswerLimitMs with nothing to read means the answer stopped
    // short.
    if (::poll(&waiting, 1, kAnswerLimitMs) == 0) return false;
  }
  return true;
}

double PlainReplay::Replay(const std::vector<sim::RecordedRequest>& requests,
                           std::chrono::milliseconds erasePause) const {
  const auto start = std::chrono::steady_clock::now();
  for (const sim::RecordedRequest& request : requests) {
    std::size_t written = 0;
    while (written < request.raw.size()) {
      const ssize_t put = ::write(fd_, request.raw.data() + written, request.raw.size() - written);
      if (put > 0) {
        written += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno != EAGAIN && errno != EINTR) return -1;
      pollfd waiting{fd_, POLLOUT, 0};
      ::poll(&waiting, 1, kAnswerLimitMs);
    }
    if (request.command == sim::emucmd::kEraseFlash) std::this_thread::sleep_for(erasePause);
    if (!ReadAll(request.answer.size())) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vardek::bench
