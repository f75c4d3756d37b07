/*
 * Backs the loader calls with LoadLibraryW, GetProcAddress and FreeLibrary.
 */
#include "hoststub/LibraryLoader.h"

#include <process.h>
#include <windows.h>

namespace vardek::hoststub {

void* OpenLibrary(const std::filesystem::path& path) { return ::LoadLibraryW(path.c_str()); }
void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void* handle) { ::FreeLibrary(static_cast<HMODULE>(handle)); }
// Holds only the numeric code, so it must run right after the failing call, before another call
// replaces it.
std::string LoadError() { return "LoadLibrary failed, error " + std::to_string(::GetLastError()); }
int ProcessId() { return ::_getpid(); }
// On Windows the driver is not given the host's interface.
bool DriverTakesHostUi() { return false; }

}  // namespace vardek::hoststub
