/*
 * Maps the socket calls onto Winsock, with Winsock errors turned into errno values so that callers
 * check the same codes on both systems. The socket layer starts on first use, accepted sockets are
 * made non-blocking, and a SOCKET travels as an int cast.
 */
#include <cerrno>
#include <cstdio>

#include "socketutil/SocketSystem.h"

namespace vardek::socketutil {
namespace {

// Winsock codes not listed here all become EIO, so a caller can tell apart only the listed ones.
int ErrnoOf(int wsaCode) {
  switch (wsaCode) {
    case WSAEWOULDBLOCK: return EAGAIN;
    case WSAEINTR: return EINTR;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAEINVAL: return EINVAL;
    case WSAENOTSOCK: return EBADF;
    case WSAEMSGSIZE: return EMSGSIZE;
    default: return EIO;
  }
}

}  // namespace

// Started once per process and left up until exit, as the system expects of a library.
bool SocketsReady() {
  // The static local runs the start-up once, even with several threads, and a failed start stays
  // failed.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

int LastSocketError() { return ErrnoOf(::WSAGetLastError()); }

std::string ErrorText(int code) {
  char text[128] = {};
  ::strerror_s(text, sizeof text, code);
  return text;
}

int NewStreamSocket() {
  if (!SocketsReady()) return -1;
  const SOCKET sock =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  return sock == INVALID_SOCKET ? -1 : static_cast<int>(sock);
}

int AcceptPeer(int server, sockaddr_in& peer) {
  int size = sizeof peer;
  const SOCKET sock =
      ::accept(static_cast<SOCKET>(server), reinterpret_cast<sockaddr*>(&peer), &size);
  if (sock == INVALID_SOCKET) return -1;
  u_long nonBlocking = 1;
  ::ioctlsocket(sock, FIONBIO, &nonBlocking);
  return static_cast<int>(sock);
}

long ReceiveNow(int fd, char* buffer, std::size_t size) {
  const int got = ::recv(static_cast<SOCKET>(fd), buffer, static_cast<int>(size), 0);
  return got == SOCKET_ERROR ? -1 : got;
}

// A receive that timed out leaves a Windows socket in no defined state: wait first, then
// take what came.
long ReceiveWithin(int fd, char* buffer, std::size_t size, int milliseconds, int& /*waitSetMs*/) {
  const int ready = PollOne(fd, POLLIN, milliseconds);
  if (ready == 0) {
    ::WSASetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  return ready < 0 ? -1 : ReceiveNow(fd, buffer, size);
}

long SendNow(int fd, const char* bytes, std::size_t size) {
  const int sent = ::send(static_cast<SOCKET>(fd), bytes, static_cast<int>(size), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

int PollOne(int fd, short events, int milliseconds) {
  WSAPOLLFD waiting{static_cast<SOCKET>(fd), events, 0};
  const int ready = ::WSAPoll(&waiting, 1, milliseconds);
  return ready > 0 ? 1 : (ready == 0 ? 0 : -1);
}

void CloseSocket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }

bool ShutDownBoth(int fd) {
  return ::shutdown(static_cast<SOCKET>(fd), SD_BOTH) == 0 || ::WSAGetLastError() == WSAENOTCONN;
}

// No identity is known here, so every socket gets 0.
unsigned long long SocketIdentity(int) { return 0; }

}  // namespace vardek::socketutil
