#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vardek::debug {

// The target's serial port as the debugger's user sees it: a serial device (a stand-in's
// pseudo-terminal, or the adapter on a real board's UART), made raw by the debugger, read on a
// thread of its own; what comes is handed on as it comes, and the user's text is written to it.
class TargetUart {
 public:
  using Received = std::function<void(std::string_view bytes)>;
  using Lost = std::function<void(const std::string& why)>;

  static constexpr std::chrono::milliseconds kWriteLimit{2000};

  // Both are called on the reading thread.
  TargetUart(Received received, Lost lost);
  ~TargetUart();
  TargetUart(const TargetUart&) = delete;
  TargetUart& operator=(const TargetUart&) = delete;

  // Opens the device (closing one open before) and makes the line raw, 8 data bits, no parity,
  // one stop bit, at baud; the error names the device and why.
  std::optional<std::string> Open(const std::filesystem::path& device, unsigned baud);
  void Close();
  // Open and not lost.
  bool IsOpen() const;
  std::filesystem::path Device() const;

  // Writes all the bytes, waiting at most kWriteLimit for the line to take them.
  std::optional<std::string> Send(std::string_view bytes);
  // Bytes received since the line was opened.
  std::uint64_t ReceivedCount() const { return receivedCount_.load(); }
  // Waits until nothing has come for quiet, at most limit: what the target sent just before it
  // stopped is shown before what follows.
  void Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

 private:
  void Read();

  Received received_;
  Lost lost_;
  mutable std::mutex mutex_;  // the fields below but the thread and the counters
  std::filesystem::path device_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex writing_;
  std::condition_variable arrived_;
  std::chrono::steady_clock::time_point lastByte_{};
  std::atomic<bool> live_{false};
  std::atomic<std::uint64_t> receivedCount_{0};
  std::thread reader_;
};

}  // namespace vardek::debug
