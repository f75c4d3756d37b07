/*
 * Backs the loader calls with dlopen and dlsym: every symbol is bound at load, and none is shared
 * with later libraries.
 */
#include "hoststub/LibraryLoader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace vardek::hoststub {

void* OpenLibrary(const std::filesystem::path& path) {
  return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* FindSymbol(void* handle, const char* name) { return ::dlsym(handle, name); }
void CloseLibrary(void* handle) { ::dlclose(handle); }
std::string LoadError() { return ::dlerror(); }
int ProcessId() { return ::getpid(); }
// On this side the driver is given the host's interface.
bool DriverTakesHostUi() { return true; }

}  // namespace vardek::hoststub
