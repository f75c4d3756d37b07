/*
 * POSIX side of the socket calls, as thin wrappers over the system calls: new sockets are
 * close-on-exec, receives and sends never block, and errors stay in errno for LastSocketError.
 */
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

long SendNow(int fd, const char* bytes, std::size_t size) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
  return ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

int PollOne(int fd, short events, int milliseconds) {
  pollfd waiting{fd, events, 0};
  const int ready = ::poll(&waiting, 1, milliseconds);
  return ready > 0 ? 1 : ready;
}

void CloseSocket(int fd) { ::close(fd); }

// ENOTCONN counts as success, since a peer already disconnected still leaves a socket to close.
bool ShutDownBoth(int fd) { return ::shutdown(fd, SHUT_RDWR) == 0 || errno == ENOTCONN; }

unsigned long long SocketIdentity(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<unsigned long long>(info.st_ino) : 0;
}

}  // namespace vardek::socketutil
