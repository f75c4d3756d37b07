#pragma once

#include <filesystem>
#include <string>

// The system's loader under DriverLibrary: one implementation in posix/, one in win32/.
namespace vardek::hoststub {

// The library's handle, or null when it cannot be loaded (LoadError says why).
void* OpenLibrary(const std::filesystem::path& path);
void* FindSymbol(void* handle, const char* name);
void CloseLibrary(void* handle);
std::string LoadError();
int ProcessId();
// True where the driver exports SetHostUi: the host's user interface is handed over on POSIX
// only; Windows has the system's own.
bool DriverTakesHostUi();

}  // namespace vardek::hoststub
