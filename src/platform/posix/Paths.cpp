/*
 * Maps driver paths onto a prefix folder tree on POSIX. Paths with a drive letter go under
 * <prefix>/drive_<letter>, and other paths only get their backslashes turned into slashes. The
 * prefix comes from VARDEK_PREFIX or the home folder.
 */
#include "platform/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>

namespace vardek::platform {
namespace {

std::string HomeFolder() {
  // HOME is used when it is set and non-empty, then the password-database entry, and /tmp when
  // neither gives a folder.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/tmp";
}

bool IsDriveSpec(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
         path[1] == ':';
}

std::string WithForwardSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace

std::filesystem::path PrefixRoot() {
  if (const char* prefix = std::getenv("VARDEK_PREFIX"); prefix != nullptr && *prefix != '\0')
    return prefix;
  return std::filesystem::path(HomeFolder()) / ".vardek";
}

std::filesystem::path MapPath(std::string_view driverPath) {
  if (!IsDriveSpec(driverPath)) return WithForwardSlashes(driverPath);
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(driverPath[0])));
  std::string rest = WithForwardSlashes(driverPath.substr(2));
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return PrefixRoot() / (std::string("drive_") + drive) / rest;
}

// The host's texts are the system's own bytes, as ours are.
std::string FromHostText(std::string_view hostText) { return std::string(hostText); }

void CreateFolder(std::string_view driverPath) {
  // A drive always exists where the driver's paths come from; a fresh prefix lacks it.
  if (IsDriveSpec(driverPath)) {
    std::error_code ignored;
    // Only the drive folder is created together with its parents; the target gets a single mkdir,
    // so it is not created when a folder between them is missing.
    std::filesystem::create_directories(MapPath(driverPath.substr(0, 2)), ignored);
  }
  ::mkdir(MapPath(driverPath).c_str(), 0777);
}

bool FileExists(std::string_view driverPath) {
  struct stat info {};
  return ::stat(MapPath(driverPath).c_str(), &info) == 0;
}

std::string ExecutableFolder() {
  std::array<char, 4096> buffer{};
  // readlink does not terminate its text, so one byte is kept spare and the returned length bounds
  // the string.
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "./";
  std::string path(buffer.data(), static_cast<size_t>(length));
  // Keeps everything up to and including the last '/': "/opt/app/bin/tool" gives "/opt/app/bin/".
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace vardek::platform
