#pragma once

// The few socket calls the line server makes, the same on POSIX and on Windows.
#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string>

namespace vardek::socketutil {

// Starts the system's socket layer where it needs starting; false when it cannot be had.
bool SocketsReady();
// The last socket error of this thread as an errno value (EAGAIN, EINTR, ECONNRESET, ...).
int LastSocketError();
std::string ErrorText(int code);
// A new TCP socket, not inherited by child processes; -1 on failure.
int NewStreamSocket();
// The connected socket of one waiting peer, made non-blocking; -1 on failure.
int AcceptPeer(int server, sockaddr_in& peer);
// Never blocks: -1 with EAGAIN when nothing can move now.
long ReceiveNow(int fd, char* buffer, std::size_t size);
long SendNow(int fd, const char* bytes, std::size_t size);
// 1 ready for the poll events, 0 timed out, -1 on error.
int PollOne(int fd, short events, int milliseconds);
void CloseSocket(int fd);
// Ends both directions of a connection before it is closed; false for a handle that is no
// socket.
bool ShutDownBoth(int fd);
// Tells a reused descriptor number from the socket it named before; 0 where unknown.
unsigned long long SocketIdentity(int fd);

}  // namespace vardek::socketutil
