// Preloaded into vardek-debug: every new temporary folder fails as on a full file system.
#include <cerrno>
#include <cstddef>

extern "C" __attribute__((visibility("default"))) char* mkdtemp(char*) {
  errno = ENOSPC;
  return nullptr;
}
