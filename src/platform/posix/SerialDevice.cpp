#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/Deadline.h"
#include "platform/Paths.h"

namespace vardek::platform {
namespace {

tcflag_t DataBitsFlag(std::uint8_t bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

void ApplyParity(termios& t, std::uint8_t parity) {
  t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  switch (parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
}

// Binary mode: no line editing, echo, signals or character translation, and no software
// flow control: a fresh tty has XON/XOFF on, which would swallow 0x11 and 0x13 in answers
// and let a 0x13 stop our output. Hardware flow control stays as the port had it.
void MakeBinary(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IUCLC | IMAXBEL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  // With one byte as minimum a non-blocking read without input says "try again", so an
  // end of file can only mean that the far end hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

}  // namespace

std::filesystem::path ComPortDevice(std::string_view deviceName) {
  std::string lower(WithoutDeviceNamespace(deviceName));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return PrefixRoot() / "dosdevices" / lower;
}

SerialDevice::OpenResult SerialDevice::Open(std::string_view deviceName) {
  Close();
  const std::filesystem::path device = ComPortDevice(deviceName);
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == ENOENT || errno == ENOTDIR ? OpenResult::NotFound : OpenResult::Failed;
  // No sharing: another program holding the port makes the open fail.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return OpenResult::Failed;
  // Exclusive while open. The flag belongs to the tty, not to our descriptor, and outlives
  // our close while the far end keeps the tty open; Close clears it again when we set it.
  int exclusive = 0;
  if (::ioctl(fd.get(), TIOCGEXCL, &exclusive) != 0 || exclusive == 0)
    releaseExclusive_ = ::ioctl(fd.get(), TIOCEXCL) == 0;
  fd_ = std::move(fd);
  next_ = end_ = 0;
  return OpenResult::Opened;
}

void SerialDevice::Close() {
  if (fd_ && releaseExclusive_) ::ioctl(fd_.get(), TIOCNXCL);
  releaseExclusive_ = false;
  next_ = end_ = 0;
  fd_.Reset();
}

bool SerialDevice::Configure(const LineSettings& settings) {
  termios t{};
  if (!fd_ || ::tcgetattr(fd_.get(), &t) != 0) return false;
  MakeBinary(t);
  t.c_cflag =
      (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | CSTOPB)) | DataBitsFlag(settings.dataBits);
  if (settings.stopBits != 0) t.c_cflag |= CSTOPB;  // one and a half is two here
  ApplyParity(t, settings.parity);
  if (settings.parityCheck)
    t.c_iflag |= INPCK;
  else
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  if (::tcsetattr(fd_.get(), TCSANOW, &t) != 0) return false;
  if (!SetAnyBaudRate(fd_.get(), settings.baudRate)) return false;
  // DTR held low; a pseudo-terminal has no modem lines, so a refusal is no error.
  const int dtr = TIOCM_DTR;
  ::ioctl(fd_.get(), TIOCMBIC, &dtr);
  return true;
}

int SerialDevice::Write(const std::uint8_t* bytes, int count, int limitMs) {
  if (!fd_) return -1;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
  int written = 0;
  while (written < count) {
    const ssize_t put = ::write(fd_.get(), bytes + written, static_cast<size_t>(count - written));
    if (put > 0) {
      written += static_cast<int>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return -1;
    pollfd waiting{fd_.get(), POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, RemainingMs(deadline));
    if (ready == 0) break;  // the limit ran out
    if (ready < 0 && errno != EINTR) return -1;
    if ((waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
  }
  return written;
}

int SerialDevice::Fill(int limitMs) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer_.data(), buffer_.size());
    if (got > 0) {
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
      return 1;
    }
    // End of file on a tty: the far end hung up.
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return -1;
    pollfd waiting{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, RemainingMs(deadline));
    if (ready == 0) return 0;
    if (ready < 0 && errno != EINTR) return -1;
    if ((waiting.revents & POLLIN) == 0 && (waiting.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
      return -1;
  }
}

void SerialDevice::Purge() {
  next_ = end_ = 0;
  if (fd_) ::tcflush(fd_.get(), TCIOFLUSH);
}

}  // namespace vardek::platform
