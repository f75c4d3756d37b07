/*
 * Reads newline-terminated lines from a socket and writes text to it, each call bounded by limit_.
 * GetLine searches buffer_ between start_ and end_, with scanned_ remembering how far it already
 * looked. When no newline is there, it calls Fill to compact the buffer and append bytes from
 * Receive. Every failure stores a code and text in failure_ and errno. An overlong line refuses
 * the channel and frees its buffers, and each later GetLine repeats that failure.
 */
#include "socketutil/LineChannel.h"

#include "socketutil/SocketSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace vardek::socketutil {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 16384;

int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  // Rounding up turns 0.4 ms left into 1 ms rather than an immediate timeout. The clamp makes a
  // passed deadline poll without waiting and keeps the value within int.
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
    // A signal retries with the time recomputed; any other error gives -1.
    if (LastSocketError() != EINTR) return -1;
  }
}

bool LineChannel::Fail(int code, std::string text) {
  failure_ = Failure{code, std::move(text)};
  errno = code;
  return false;
}

void LineChannel::Refuse(int code, std::string text) {
  Fail(code, std::move(text));
  refused_ = true;
  // Swapping with an empty string releases the memory, which clear would keep.
  std::string().swap(buffer_);
  std::string().swap(line_);
  start_ = 0;
  end_ = 0;
  scanned_ = 0;
}

std::optional<std::string_view> LineChannel::GetLine() {
  if (refused_) {
    Fail(failure_.code, failure_.text);
    return std::nullopt;
  }
  const auto deadline = SteadyClock::now() + limit_;
  for (bool first = true;; first = false) {
    // The search skips bytes already scanned. With 100 bytes held and no newline, the next search
    // starts at byte 100 after start_.
    const std::size_t end = std::string_view(buffer_.data(), end_).find('\n', start_ + scanned_);
    if (end != std::string_view::npos) {
      std::size_t stop = end;
      // A carriage return just before the newline is dropped unless the line is empty, so "ab\r\n"
      // yields "ab". The copy in line_ stays valid after Fill moves buffer_.
      if (stop > start_ && buffer_[stop - 1] == '\r') --stop;
      line_.assign(buffer_.data() + start_, stop - start_);
      start_ = end + 1;
      scanned_ = 0;
      return std::string_view(line_);
    }
    scanned_ = end_ - start_;
    // The unterminated bytes are counted before reading more, so a line can exceed kMaxLineBytes
    // by at most one read before refusal.
    if (scanned_ > kMaxLineBytes) {
      Refuse(EMSGSIZE, "line longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return std::nullopt;
    }
    // One deadline covers every Fill of this line; only the first Fill takes the whole-limit wait.
    if (!Fill(deadline, first)) return std::nullopt;
  }
}

LineChannel::Received LineChannel::Receive(char* into, SteadyClock::time_point deadline,
                                           bool first) {
  if (first) {
    // A line's first bytes are waited for and taken in one call, with the whole limit: an
    // answer is rarely there yet when we ask.
    const long got = ReceiveWithin(fd_, into, kReadChunk, LimitMs(), receiveWaitMs_);
    const int code = got < 0 ? LastSocketError() : 0;
    // Every result except a signal, timeouts included, goes back to Fill; a signal falls through
    // to the deadline wait.
    if (code != EINTR) return {got, code};
  }
  // The rest of a line that came in parts, or after a signal: what is left of the limit.
  for (;;) {
    const int ready = WaitReady(fd_, POLLIN, deadline);
    // A timeout is reported as EAGAIN, which Fill turns into ETIMEDOUT.
    if (ready == 0) return {-1, EAGAIN};
    if (ready < 0) return {-1, LastSocketError()};
    const long got = ReceiveNow(fd_, into, kReadChunk);
    const int code = got < 0 ? LastSocketError() : 0;
    // Woken without data: wait again.
    if (got >= 0 || (code != EINTR && code != EAGAIN && code != EWOULDBLOCK)) return {got, code};
  }
}

bool LineChannel::Fill(SteadyClock::time_point deadline, bool first) {
  // Drop what was handed out before the buffer grows. The room stays: making it anew for
  // every line would clear it every time.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  // Receive always gets kReadChunk free bytes after end_.
  if (buffer_.size() < end_ + kReadChunk) buffer_.resize(end_ + kReadChunk);
  const Received received = Receive(buffer_.data() + end_, deadline, first);
  if (received.got > 0) {
    end_ += static_cast<std::size_t>(received.got);
    return true;
  }
  // Zero bytes means the peer closed its side.
  if (received.got == 0) return Fail(ECONNRESET, "the peer closed the connection");
  if (received.code == EAGAIN || received.code == EWOULDBLOCK)
    return Fail(ETIMEDOUT, "no line from the peer within " + LimitText(limit_));
  return Fail(received.code, "receive failed: " + ErrorText(received.code));
}

bool LineChannel::Put(std::string_view text) {
  const auto deadline = SteadyClock::now() + limit_;
  while (!text.empty()) {
    const long sent = SendNow(fd_, text.data(), text.size());
    if (sent > 0) {
      text.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    // A send of zero bytes is treated as a full buffer and waits for POLLOUT.
    const int code = sent < 0 ? LastSocketError() : EAGAIN;
    if (code == EINTR) continue;
    if (code != EAGAIN && code != EWOULDBLOCK) return Fail(code, "send failed: " + ErrorText(code));
    // Every wait in one Put shares one deadline, so partial sends cannot stretch the limit.
    const int ready = WaitReady(fd_, POLLOUT, deadline);
    if (ready == 0) return Fail(ETIMEDOUT, "the peer took no line within " + LimitText(limit_));
    if (ready < 0) {
      const int code = LastSocketError();
      return Fail(code, "wait to send failed: " + ErrorText(code));
    }
  }
  return true;
}

}  // namespace vardek::socketutil
