#include "socketutil/LineChannel.h"

#include "socketutil/SocketSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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
    const int ready = PollOne(fd, events, MillisecondsLeft(deadline));
    if (ready >= 0) return ready;
    if (LastSocketError() != EINTR) return -1;
  }
}

bool LineChannel::fail(int code, std::string text) {
  failure_ = Failure{code, std::move(text)};
  errno = code;
  return false;
}

void LineChannel::refuse(int code, std::string text) {
  fail(code, std::move(text));
  refused_ = true;
  std::string().swap(buffer_);
  std::string().swap(line_);
  start_ = 0;
  scanned_ = 0;
}

std::optional<std::string_view> LineChannel::getLine() {
  if (refused_) {
    fail(failure_.code, failure_.text);
    return std::nullopt;
  }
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
      refuse(EMSGSIZE, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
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
    const int code = LastSocketError();
    return fail(code, "wait for a line failed: " + ErrorText(code));
  }
  const std::size_t used = buffer_.size();
  buffer_.resize(used + kReadChunk);
  for (;;) {
    const long got = ReceiveNow(fd_, buffer_.data() + used, kReadChunk);
    if (got > 0) {
      buffer_.resize(used + static_cast<std::size_t>(got));
      return true;
    }
    const int code = got == 0 ? ECONNRESET : LastSocketError();
    if (got < 0 && code == EINTR) continue;
    buffer_.resize(used);
    if (got == 0) return fail(code, "the peer closed the connection");
    if (code == EAGAIN || code == EWOULDBLOCK) return true;  // woken without data: wait again
    return fail(code, "receive failed: " + ErrorText(code));
  }
}

bool LineChannel::put(std::string_view text) {
  const auto deadline = SteadyClock::now() + limit_;
  while (!text.empty()) {
    const long sent = SendNow(fd_, text.data(), text.size());
    if (sent > 0) {
      text.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    const int code = sent < 0 ? LastSocketError() : EAGAIN;
    if (code == EINTR) continue;
    if (code != EAGAIN && code != EWOULDBLOCK) return fail(code, "send failed: " + ErrorText(code));
    const int ready = WaitReady(fd_, POLLOUT, deadline);
    if (ready == 0) return fail(ETIMEDOUT, "the peer took no line within " + LimitText(limit_));
    if (ready < 0) {
      const int code = LastSocketError();
      return fail(code, "wait to send failed: " + ErrorText(code));
    }
  }
  return true;
}

}  // namespace vardek::socketutil
