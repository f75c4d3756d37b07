#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "socketutil/SocketSystem.h"

namespace vardek::socketutil {

bool SocketsReady() { return true; }

int LastSocketError() { return errno; }

std::string ErrorText(int code) { return std::strerror(code); }

int NewStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int AcceptPeer(int server, sockaddr_in& peer) {
  socklen_t size = sizeof peer;
  return ::accept4(server, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
}

long ReceiveNow(int fd, char* buffer, std::size_t size) {
  return ::recv(fd, buffer, size, MSG_DONTWAIT);
}

// One call that sleeps until the bytes come or the socket's receive wait runs out, where a
// wait for readiness and a receive would be two.
long ReceiveWithin(int fd, char* buffer, std::size_t size, int milliseconds, int& waitSetMs) {
  if (milliseconds <= 0) return ReceiveNow(fd, buffer, size);  // a wait of 0 would be none at all
  if (waitSetMs != milliseconds) {
    const timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) return -1;
    waitSetMs = milliseconds;
  }
  return ::recv(fd, buffer, size, 0);
}

long SendNow(int fd, const char* bytes, std::size_t size) {
  return ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

int PollOne(int fd, short events, int milliseconds) {
  pollfd waiting{fd, events, 0};
  const int ready = ::poll(&waiting, 1, milliseconds);
  return ready > 0 ? 1 : ready;
}

void CloseSocket(int fd) { ::close(fd); }

bool ShutDownBoth(int fd) { return ::shutdown(fd, SHUT_RDWR) == 0 || errno == ENOTCONN; }

unsigned long long SocketIdentity(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

}  // namespace vardek::socketutil
