// A socket library whose accept always fails at once: for the link's pause between retries.
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<int> acceptCalls{0};
}

extern "C" {
__attribute__((visibility("default"))) int sockMakeServer(int, int) {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
__attribute__((visibility("default"))) int sockAcceptServer(int, char**) {
  ++acceptCalls;
  errno = EMFILE;
  return -1;
}
__attribute__((visibility("default"))) int sockPutLine(int, const char*) { return -1; }
__attribute__((visibility("default"))) char* sockGetLine(int, int) { return nullptr; }
__attribute__((visibility("default"))) int failingAcceptCalls() { return acceptCalls.load(); }
}
