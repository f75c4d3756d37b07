#include "socketutil/LineChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vardek::socketutil {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16384;

int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
}

std::string LimitText(std::chrono::milliseconds limit) {
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

int WaitReady(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd waiting{fd, events, 0};
    const int ready = ::poll(&waiting, 1, MillisecondsLeft(deadline));
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

bool LineChannel::fail(int code, std::string text) {
  failure_ = Failure{code, std::move(text)};
  errno = code;
  return false;
}

std::optional<std::string_view> LineChannel::getLine() {
  const auto deadline = SteadyClock::now() + limit_;
  for (;;) {
    const std::size_t end = buffer_.find('\n', start_ + scanned_);
    if (end != std::string::npos) {
      std::size_t stop = end;
      if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
      line_.assign(buffer_, start_, stop - start_);
      start_ = end + 1;
      scanned_ = 0;
      return std::string_view(line_);
    }
    scanned_ = buffer_.size() - start_;
    if (scanned_ > kMaxLineBytes) {
      fail(EMSGSIZE, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return std::nullopt;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

bool LineChannel::fill(SteadyClock::time_point deadline) {
  // Drop what was handed out before the buffer grows.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  // An answer is rarely there yet when we ask: wait first, then take all that came at once.
  const int ready = WaitReady(fd_, POLLIN, deadline);
  if (ready == 0) return fail(ETIMEDOUT, "no line from the peer within " + LimitText(limit_));
  if (ready < 0) {
    const int code = errno;
    return fail(code, std::string("wait for a line failed: ") + std::strerror(code));
  }
  const std::size_t used = buffer_.size();
  buffer_.resize(used + kReadChunk);
  for (;;) {
    const ssize_t got = ::recv(fd_, buffer_.data() + used, kReadChunk, MSG_DONTWAIT);
    if (got > 0) {
      buffer_.resize(used + static_cast<std::size_t>(got));
      return true;
    }
    const int code = got == 0 ? ECONNRESET : errno;
    if (got < 0 && code == EINTR) continue;
    buffer_.resize(used);
    if (got == 0) return fail(code, "the peer closed the connection");
    if (code == EAGAIN || code == EWOULDBLOCK) return true;  // woken without data: wait again
    return fail(code, std::string("receive failed: ") + std::strerror(code));
  }
}

bool LineChannel::put(std::string_view text) {
  const auto deadline = SteadyClock::now() + limit_;
  while (!text.empty()) {
    const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      text.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int code = errno;
      return fail(code, std::string("send failed: ") + std::strerror(code));
    }
    const int ready = WaitReady(fd_, POLLOUT, deadline);
    if (ready == 0) return fail(ETIMEDOUT, "the peer took no line within " + LimitText(limit_));
    if (ready < 0) {
      const int code = errno;
      return fail(code, std::string("wait to send failed: ") + std::strerror(code));
    }
  }
  return true;
}

}  // namespace vardek::socketutil
