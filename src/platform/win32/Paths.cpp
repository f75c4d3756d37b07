#include "platform/Paths.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/win32/WideText.h"

namespace vardek::platform {
namespace {

bool IsDriveSpec(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':';
}

std::string WithBackslashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

// The drives are the system's own. A root set in VARDEK_PREFIX moves the driver's fixed
// paths (C:\Tavmor\...) under <root>\drive_c, for a private installation or a test.
std::filesystem::path PrefixRoot() { return std::filesystem::path(Widen(Setting("VARDEK_PREFIX"))); }

std::filesystem::path MapPath(std::string_view driverPath) {
  const std::string root = Setting("VARDEK_PREFIX");
  if (root.empty() || !IsDriveSpec(driverPath)) return Widen(WithBackslashes(driverPath));
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(driverPath[0])));
  std::string rest = WithBackslashes(driverPath.substr(2));
  while (!rest.empty() && rest.front() == '\\') rest.erase(rest.begin());
  return std::filesystem::path(Widen(root)) / Widen(std::string("drive_") + drive) / Widen(rest);
}

std::string JoinFolder(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
  joined += name;
  return joined;
}

void CreateFolder(std::string_view driverPath) {
  if (IsDriveSpec(driverPath) && !Setting("VARDEK_PREFIX").empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(MapPath(driverPath.substr(0, 2)), ignored);
  }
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
    if (length == 0) return ".\\";
    if (length < buffer.size()) {
      const std::string path = Narrow(std::wstring_view(buffer.data(), length));
      return path.substr(0, path.find_last_of("\\/") + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vardek::platform
