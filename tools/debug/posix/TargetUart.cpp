/*
 * Opens a serial device in raw mode and runs a reader thread that passes each chunk of received
 * bytes to a callback, calls a quiet callback after a pause, and calls a lost callback when the
 * line fails. The reader records the time of the last byte and whether a read is under way under
 * mutex_ and signals arrived_, which CatchUp and Settle wait on. Send writes from the caller's
 * thread and is serialised by its own mutex. Close wakes the reader through a pipe and joins it
 * before closing the descriptors.
 */
#include "debug/TargetUart.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vardek::debug {
namespace {

std::optional<speed_t> SpeedOf(unsigned baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

std::optional<std::string> MakeRaw(int fd, unsigned baud) {
  const auto speed = SpeedOf(baud);
  if (!speed) return std::to_string(baud) + " bit/s is not a rate the line supports";
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0)
    return std::string("not a serial line: ") + std::strerror(errno);
  ::cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, *speed);
  ::cfsetospeed(&settings, *speed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0)
    return std::string("cannot set the line: ") + std::strerror(errno);
  return std::nullopt;
}

}  // namespace

TargetUart::TargetUart(Received received, Lost lost, Quiet quiet)
    : received_(std::move(received)), lost_(std::move(lost)), quiet_(std::move(quiet)) {}

TargetUart::~TargetUart() { Close(); }

std::optional<std::string> TargetUart::Open(const std::filesystem::path& device, unsigned baud) {
  Close();
  // O_NOCTTY keeps the device from becoming the controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "cannot open " + device.string() + ": " + std::strerror(errno);
  if (auto error = MakeRaw(fd, baud)) {
    ::close(fd);
    return device.string() + ": " + *error;
  }
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return std::string("no pipe: ") + std::strerror(errno);
  }
  {
    const std::lock_guard lock(mutex_);
    fd_ = fd;
    device_ = device;
    lastByte_ = std::chrono::steady_clock::now();
  }
  receivedCount_ = 0;
  live_ = true;
  reader_ = std::thread(&TargetUart::Read, this);
  return std::nullopt;
}

void TargetUart::Close() {
  if (reader_.joinable()) {
    const char byte = 'q';
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
    reader_.join();
  }
  const std::lock_guard lock(mutex_);
  live_ = false;
  for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  device_.clear();
}

bool TargetUart::IsOpen() const { return live_.load(); }

std::filesystem::path TargetUart::Device() const {
  const std::lock_guard lock(mutex_);
  return device_;
}

std::optional<std::string> TargetUart::Send(std::string_view bytes) {
  // The fd is copied under mutex_ and the writes run without it, so the reader is not blocked
  // while a slow line drains.
  const std::lock_guard writing(writing_);
  int fd = -1;
  std::string device;
  {
    const std::lock_guard lock(mutex_);
    fd = fd_;
    device = device_.string();
  }
  if (fd < 0 || !live_) return std::string("no serial line to the target");
  // One deadline covers the whole send, not each chunk: after EAGAIN, poll waits only for what is
  // left of kWriteLimit.
  const auto deadline = std::chrono::steady_clock::now() + kWriteLimit;
  while (!bytes.empty()) {
    const auto written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR)
      return "cannot write to " + device + ": " + std::strerror(errno);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{fd, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0)
      return device + " took no more bytes for " + std::to_string(kWriteLimit.count()) + " ms; " +
             std::to_string(bytes.size()) + " bytes not sent";
  }
  return std::nullopt;
}

void TargetUart::CatchUp(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  while (live_ && fd_ >= 0) {
    int waiting = 0;
    // Returns once no read is under way and the driver reports no bytes waiting; otherwise it
    // waits for the reader's next notification, up to the deadline.
    if (!reading_ && (::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting == 0)) return;
    if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

void TargetUart::Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  while (live_) {
    // Waits until quiet has passed since the last byte: with quiet 50 ms and a byte 20 ms ago, it
    // waits about 30 ms more, or less if the limit ends first.
    const auto calm = lastByte_ + quiet;
    const auto now = std::chrono::steady_clock::now();
    if (now >= calm || now >= deadline) return;
    arrived_.wait_until(lock, std::min(calm, deadline));
  }
}

void TargetUart::Read() {
  int fd = -1;
  {
    const std::lock_guard lock(mutex_);
    fd = fd_;
  }
  char chunk[4096];
  std::string why;
  bool heard = false;  // something came since the last quiet
  while (why.empty()) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // After bytes arrive, poll waits at most kQuiet; that timeout calls quiet_ once, then it waits
    // without limit until more bytes come.
    const int ready = ::poll(waits, 2, heard ? static_cast<int>(kQuiet.count()) : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      break;
    }
    if (ready == 0) {
      heard = false;
      quiet_();
      continue;
    }
    // The wake byte means Close is joining: neither quiet_ nor lost_ is called on this path.
    if (waits[1].revents != 0) return;  // closed by the debugger
    if (waits[0].revents == 0) continue;
    {
      const std::lock_guard lock(mutex_);
      reading_ = true;
    }
    const auto count = ::read(fd, chunk, sizeof chunk);
    // Kept before the lock and the callback, which could change errno.
    const int readError = errno;
    if (count > 0) {
      received_(std::string_view(chunk, static_cast<std::size_t>(count)));
      receivedCount_ += static_cast<std::uint64_t>(count);
      heard = true;
    }
    {
      const std::lock_guard lock(mutex_);
      reading_ = false;
      if (count > 0) lastByte_ = std::chrono::steady_clock::now();
    }
    arrived_.notify_all();
    if (count < 0 && (readError == EAGAIN || readError == EINTR)) continue;
    if (count <= 0) {
      why = count == 0 ? std::string("the line closed") : std::string(std::strerror(readError));
      break;
    }
  }
  live_ = false;
  arrived_.notify_all();
  quiet_();
  lost_(why);
}

}  // namespace vardek::debug
