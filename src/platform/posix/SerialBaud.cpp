// Kept apart from the termios users: the kernel's termios2 header clashes with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>

namespace vardek::platform {

bool SetAnyBaudRate(int fd, std::uint32_t baudRate) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
  t.c_cflag |= BOTHER;
  t.c_ispeed = baudRate;
  t.c_ospeed = baudRate;
  return ::ioctl(fd, TCSETS2, &t) == 0;
}

std::uint32_t CurrentBaudRate(int fd) {
  struct termios2 t {};
  return ::ioctl(fd, TCGETS2, &t) == 0 ? t.c_ospeed : 0;
}

}  // namespace vardek::platform
