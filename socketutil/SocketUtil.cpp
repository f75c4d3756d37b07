// The four line-server functions and their bookkeeping per handle.
#include "socketutil/SocketUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "socketutil/LineChannel.h"
#include "socketutil/ListenAddress.h"
#include "socketutil/SocketSystem.h"

namespace {

using namespace vardek::socketutil;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultAcceptLimit{1000};
constexpr int kBacklog = 1;

constexpr std::size_t kLastErrorSize = 256;

// Static TLS: a dynamic TLS block would outlive the library after the link unloads it, and
// leak checkers that walk the threads' TLS trip over the stale block. A plain buffer: a
// thread-local with a destructor would pin the library in the process until every thread
// that failed a call had ended, and the link's unload would unload nothing.
#if defined(_WIN32)
thread_local char lastError[kLastErrorSize];
#else
thread_local char lastError[kLastErrorSize] __attribute__((tls_model("initial-exec")));
#endif

void KeepLastError(const std::string& text) {
  const std::size_t length = std::min(text.size(), kLastErrorSize - 1);
  std::memcpy(lastError, text.data(), length);
  lastError[length] = '\0';
}

int Fail(int code, const std::string& text) {
  KeepLastError(text);
  errno = code;
  return -1;
}

std::string SystemText(const std::string& what, int code) { return what + ": " + ErrorText(code); }

// The socket error of the call that just failed, as a failure of `what`.
int FailNow(const std::string& what) {
  const int code = LastSocketError();
  return Fail(code, SystemText(what, code));
}

// Closes a descriptor on every path unless released.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) CloseSocket(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// What the library keeps for one handle. The caller closes handles itself, so a descriptor
// number may come back for another socket: the socket's identity tells them apart. A number
// that this library's make or accept hands out again starts afresh; a record of a socket the
// library made is trusted until then, so that a line costs no look-up at the system. A
// descriptor made elsewhere is asked about at every call.
struct Handle {
  unsigned long long inode = 0;
  bool ours = false;  // made by sockMakeServer or sockAcceptServer
  std::chrono::milliseconds acceptLimit = kDefaultAcceptLimit;
  std::string peerName;
  LineChannel lines;
  Handle(int fd, unsigned long long node, bool madeHere) : inode(node), ours(madeHere), lines(fd) {}
};

std::mutex registryMutex;
std::unordered_map<int, std::shared_ptr<Handle>>& Registry() {
  static std::unordered_map<int, std::shared_ptr<Handle>> registry;
  return registry;
}

enum class Lookup {
  kMadeHere,  // a socket the library has just made: any record of its number is stale
  kChecked,   // the record must name this socket: asked of the system
  kLine,      // a line to send or receive: a record of the library's own socket will do
};

// The handle's record; a fresh one when the descriptor is new or now names another socket.
std::shared_ptr<Handle> HandleFor(int fd, Lookup lookup) {
  if (lookup == Lookup::kLine) {
    const std::scoped_lock lock(registryMutex);
    const auto found = Registry().find(fd);
    if (found != Registry().end() && found->second->ours) return found->second;
  }
  const unsigned long long inode = SocketIdentity(fd);
  const std::scoped_lock lock(registryMutex);
  std::shared_ptr<Handle>& entry = Registry()[fd];
  if (!entry || lookup == Lookup::kMadeHere || entry->inode != inode)
    entry = std::make_shared<Handle>(fd, inode, lookup == Lookup::kMadeHere);
  return entry;
}

std::string PeerText(const sockaddr_in& peer) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, const_cast<in_addr*>(&peer.sin_addr), text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

}  // namespace

extern "C" {

int sockMakeServer(int port, int flags) {
  if (port < 0 || port > 0xFFFF)
    return Fail(EINVAL, "port " + std::to_string(port) + " out of range");
  std::string error;
  const auto address = vardek::socketutil::ListenAddress(error);
  if (!address) return Fail(EINVAL, error);
  OwnedFd server(NewStreamSocket());
  if (server.Get() < 0) return FailNow("socket");
  const int on = 1;
  if ((flags & 1) != 0 && ::setsockopt(server.Get(), SOL_SOCKET, SO_REUSEADDR,
                                       reinterpret_cast<const char*>(&on), sizeof on) != 0)
    return FailNow("SO_REUSEADDR");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  local.sin_addr = *address;
  if (::bind(server.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    return FailNow("bind to port " + std::to_string(port));
  if (::listen(server.Get(), kBacklog) != 0) return FailNow("listen");
  HandleFor(server.Get(), Lookup::kMadeHere);
  lastError[0] = '\0';
  return server.Release();
}

int sockAcceptServer(int server, char** peerName) {
  const std::shared_ptr<Handle> handle = HandleFor(server, Lookup::kChecked);
  const auto deadline = SteadyClock::now() + handle->acceptLimit;
  for (;;) {
    const int ready = WaitReady(server, POLLIN, deadline);
    if (ready == 0)
      return Fail(ETIMEDOUT, "no peer connected within " +
                                 std::to_string(handle->acceptLimit.count()) + " ms");
    if (ready < 0) return FailNow("wait for a peer");
    sockaddr_in peer{};
    OwnedFd client(AcceptPeer(server, peer));
    if (client.Get() < 0) {
      // The peer may have gone between the wake-up and the accept: wait on.
      const int code = LastSocketError();
      if (code == EINTR || code == EAGAIN || code == ECONNABORTED) continue;
      return Fail(code, SystemText("accept", code));
    }
    // Every command is a short round trip: no waiting to fill a segment.
    const int on = 1;
    if (::setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0)
      return FailNow("TCP_NODELAY");
    handle->peerName = PeerText(peer);
    if (peerName != nullptr) *peerName = handle->peerName.data();
    HandleFor(client.Get(), Lookup::kMadeHere);
    lastError[0] = '\0';
    return client.Release();
  }
}

int sockPutLine(int sock, const char* text) {
  if (text == nullptr) return Fail(EINVAL, "no text to send");
  const std::shared_ptr<Handle> handle = HandleFor(sock, Lookup::kLine);
  if (!handle->lines.Put(text)) {
    const auto& failure = handle->lines.LastFailure();
    return Fail(failure.code, failure.text);
  }
  return 0;
}

char* sockGetLine(int sock, int /*flags*/) {
  const std::shared_ptr<Handle> handle = HandleFor(sock, Lookup::kLine);
  const auto line = handle->lines.GetLine();
  if (!line) {
    const auto& failure = handle->lines.LastFailure();
    Fail(failure.code, failure.text);
    return nullptr;
  }
  // The view points into the channel's own line, which ends in a terminating zero.
  return const_cast<char*>(line->data());
}

int sockCloseSocket(int sock) {
  if (sock < 0) return Fail(EBADF, "no handle to close");
  {
    const std::scoped_lock lock(registryMutex);
    Registry().erase(sock);
  }
  if (!ShutDownBoth(sock)) {
    const int code = LastSocketError();
    if (code == EBADF) return Fail(code, SystemText("close", code));
  }
  CloseSocket(sock);
  return 0;
}

int sockSetTimeout(int sock, int milliseconds) {
  if (milliseconds < 0) return Fail(EINVAL, "negative wait limit");
  const std::shared_ptr<Handle> handle = HandleFor(sock, Lookup::kChecked);
  handle->acceptLimit = std::chrono::milliseconds(milliseconds);
  handle->lines.SetLimit(std::chrono::milliseconds(milliseconds));
  return 0;
}

const char* sockLastError(void) { return lastError; }

}  // extern "C"
