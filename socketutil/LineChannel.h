#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardek::socketutil {

// Why a wait or a transfer failed, as a text for the user and an errno value.
struct Failure {
  int code = 0;
  std::string text;
};

// Lines over one connected stream socket: reads in large chunks into a growing buffer, hands
// out one line at a time, sends a text with as few calls as the socket allows. Every wait is
// bounded by the limit. Does not own the descriptor.
class LineChannel {
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{30000};
  // A line that grows beyond this without an end is refused, and the channel with it: a peer
  // cannot make the host (a 32-bit process) hold more than a little for one line. The longest
  // line of the protocol is a value line of some thousand numbers.
  static constexpr std::size_t kMaxLineBytes = 64u * 1024;

  explicit LineChannel(int fd) : fd_(fd) {}

  int Fd() const { return fd_; }
  void SetLimit(std::chrono::milliseconds limit) { limit_ = limit; }
  std::chrono::milliseconds Limit() const { return limit_; }

  // The next line without "\n" or "\r\n"; nothing on failure (see lastFailure()). The view
  // stays valid until the next call. After a line too long every call fails.
  std::optional<std::string_view> GetLine();
  // All of the text, or false.
  bool Put(std::string_view text);
  const Failure& LastFailure() const { return failure_; }

 private:
  struct Received {
    long got;  // bytes, 0 when the peer closed, -1 on failure
    int code;  // the error of a failure; EAGAIN when the wait ran out
  };
  // Receives more of a line; `first` for the first call of a getLine.
  bool Fill(std::chrono::steady_clock::time_point deadline, bool first);
  Received Receive(char* into, std::chrono::steady_clock::time_point deadline, bool first);
  int LimitMs() const { return static_cast<int>(std::min<std::int64_t>(limit_.count(), 1 << 30)); }
  bool Fail(int code, std::string text);
  // Gives back what the buffers hold; the channel takes no more lines.
  void Refuse(int code, std::string text);

  int fd_;
  std::chrono::milliseconds limit_ = kDefaultLimit;
  std::string buffer_;  // room for bytes received; from start_ to end_ not handed out yet
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no line end
  std::string line_;         // the line handed out last
  Failure failure_;
  int receiveWaitMs_ = -1;  // the receive wait set on the socket; -1 none yet
  bool refused_ = false;    // the stream lost its line boundaries
};

// Waits until the descriptor is ready for `events` (poll flags) or the deadline passes; 1
// ready, 0 timed out, -1 error (errno set). Restarts after signals.
int WaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace vardek::socketutil
