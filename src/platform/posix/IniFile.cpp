#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/posix/UniqueFd.h"

namespace vardek::platform {
namespace {

constexpr int kLockPollMs = 10;
// Settings writes are rare and the lock is held for one rewrite only; one that is not free
// within this time is stuck.
constexpr int kLockWaitMs = 2000;
// A writer that waited may find the file replaced under it; it opens the new one. Each
// retry means another writer finished, so this bound is only against a runaway.
constexpr int kReplacedRetries = 1000;

std::optional<std::string> ReadFileText(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

bool WriteWhole(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool IsRegularFile(int fd, struct stat& info) {
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The writers' cross-process lock, waited for a bounded time: a process that holds it for
// ever must not freeze the host. The time waited is taken off `budgetMs`.
bool LockWithin(int fd, int& budgetMs) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (budgetMs <= 0) return false;
    Sleep(kLockPollMs);
    budgetMs -= kLockPollMs;
  }
}

// The file at path, opened and locked for a rewrite; none when it cannot be had. Each
// rewrite replaces the file, so after waiting for the lock make sure that the locked file
// is still the one at path; otherwise take the new one.
UniqueFd OpenLocked(const std::filesystem::path& path, struct stat& info) {
  int budgetMs = kLockWaitMs;
  for (int tries = 0; tries < kReplacedRetries; ++tries) {
    // Non-blocking, so that a named pipe cannot hold the open.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd || !IsRegularFile(fd.get(), info)) return {};
    if (!LockWithin(fd.get(), budgetMs)) return {};
    struct stat current {};
    if (::stat(path.c_str(), &current) == 0 && current.st_dev == info.st_dev &&
        current.st_ino == info.st_ino)
      return fd;
  }
  return {};
}

// Writes text beside path and renames it over path: a reader sees the old file or the new
// one, never a mix, and a failed write leaves the old file as it was.
bool ReplaceFile(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  std::string temporary = path.string() + ".XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return false;
  const bool written =
      WriteWhole(fd.get(), text) && ::fchmod(fd.get(), mode & 07777) == 0 && ::fsync(fd.get()) == 0;
  fd.Reset();
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

IniSnapshot IniSnapshot::Load(std::string_view driverPath) {
  const std::filesystem::path path = MapPath(driverPath);
  // No lock: writers replace the file whole. Non-blocking, and only a regular file is read:
  // a named pipe or a device reads as no file.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || !IsRegularFile(fd.get(), info)) return FromText({});
  return FromText(ReadFileText(fd.get()).value_or(std::string{}));
}

int ReadIniInt(std::string_view driverPath, std::string_view section, std::string_view key,
               int defaultValue) {
  return IniSnapshot::Load(driverPath).ReadInt(section, key, defaultValue);
}

bool WriteIniString(std::string_view driverPath, std::string_view section, std::string_view key,
                    std::string_view value) {
  std::filesystem::path path = MapPath(driverPath);
  // A link to the file stays a link: the file it points to is the one replaced.
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    path = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
  }
  struct stat info {};
  const UniqueFd fd = OpenLocked(path, info);
  if (!fd) return false;
  const auto text = ReadFileText(fd.get());
  if (!text) return false;
  const std::string updated = IniWithValue(*text, section, key, value);
  // The lock is held until the new file is in place.
  return updated == *text || ReplaceFile(path, updated, info.st_mode);
}

}  // namespace vardek::platform
