/*
 * Maps the driver's paths onto Windows paths by turning slashes into backslashes and widening the
 * UTF-8 text; every other function here goes through MapPath before calling a wide system
 * function, and the prefix root is empty. Also finds the running executable's folder.
 */
#include "platform/Paths.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideText.h"

namespace vardek::platform {
namespace {

std::string WithBackslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

// The drives are the system's own: a path is taken as it is.
std::filesystem::path PrefixRoot() { return {}; }

std::filesystem::path MapPath(std::string_view driverPath) {
  return Widen(WithBackslashes(driverPath));
}

// Host text in the ANSI code page reaches UTF-8 by way of UTF-16.
std::string FromHostText(std::string_view hostText) { return Narrow(WidenAnsi(hostText)); }

void CreateFolder(std::string_view driverPath) {
  ::CreateDirectoryW(MapPath(driverPath).c_str(), nullptr);
}

bool FileExists(std::string_view driverPath) {
  return ::GetFileAttributesW(MapPath(driverPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ExecutableFolder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // GetModuleFileNameW returns 0 on failure; the current folder is the fallback.
    if (length == 0) return ".\\";
    // A length equal to the buffer size means the name was cut, so the buffer doubles, 260 to 520,
    // and the call is repeated.
    if (length < buffer.size()) {
      const std::string path = Narrow(std::wstring_view(buffer.data(), length));
      // Keeps the trailing separator; with none found, npos + 1 wraps to 0 and the result is
      // empty.
      return path.substr(0, path.find_last_of("\\/") + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vardek::platform
