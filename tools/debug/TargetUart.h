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
  using Quiet = std::function<void()>;

  static constexpr std::chrono::milliseconds kWriteLimit{2000};
  static constexpr std::chrono::milliseconds kQuiet{100};

  // All are called on the reading thread; quiet when nothing came for kQuiet after something did.
  TargetUart(Received received, Lost lost, Quiet quiet);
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
  // Waits (at most limit) until what the line holds now has been handed on: a stand-in puts
  // what the target sent before a stop on the line before it reports the stop.
  void CatchUp(std::chrono::milliseconds limit);
  // Waits until nothing has come for quiet, at most limit: a real line may still carry what the
  // target sent just before it stopped.
  void Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

 private:
  void Read();

  Received received_;
  Lost lost_;
  Quiet quiet_;
  mutable std::mutex mutex_;  // the fields below but the thread and the counters
  std::filesystem::path device_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex writing_;
  std::condition_variable arrived_;
  std::chrono::steady_clock::time_point lastByte_{};
  bool reading_ = false;  // bytes taken from the line and not yet handed on
  std::atomic<bool> live_{false};
  std::atomic<std::uint64_t> receivedCount_{0};
  std::thread reader_;
};

}  // namespace vardek::debug
