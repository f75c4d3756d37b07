#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "platform/Paths.h"

namespace vardek::platform {
namespace {

constexpr int kTemporaryNameTries = 100;

FileOutcome Failed(int code) { return {FileOutcome::Kind::Failed, code}; }
FileOutcome NotRegular() { return {FileOutcome::Kind::NotRegular, 0}; }

// An open that failed: because of something at the path that is no regular file (a link
// under O_NOFOLLOW, a pipe without a reader, a folder), or for the system's own reason.
FileOutcome FailedOpen(const std::filesystem::path& path, int code) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return NotRegular();
  return Failed(code);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// A new file beside the target, removed again unless it took the target's place.
class TemporaryFile {
 public:
  ~TemporaryFile() {
    fd_.Reset();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Creates it with the permissions a new file gets; the system's code on failure.
  int Create(const std::filesystem::path& beside) {
    std::random_device seed;
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
      std::filesystem::path candidate = beside;
      candidate += "." + std::to_string(seed()) + ".tmp";
      fd_.Reset(
          ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
      if (fd_) {
        path_ = candidate;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }
  // Writes the text durably; the system's code on failure.
  int Fill(std::string_view text, const struct stat* keepModeOf) {
    if (keepModeOf != nullptr && ::fchmod(fd_.get(), keepModeOf->st_mode & 07777) != 0)
      return errno;
    if (!WriteAll(fd_.get(), text) || ::fsync(fd_.get()) != 0) return errno;
    if (::close(fd_.Release()) != 0) return errno;
    return 0;
  }
  int MoveTo(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
    path_.clear();
    return 0;
  }

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
};

}  // namespace

std::string FileOutcome::Reason() const {
  switch (kind) {
    case Kind::Done: return {};
    case Kind::NotRegular: return "not a regular file";
    case Kind::Failed: break;
  }
  return std::generic_category().message(code);
}

FileOutcome TextFile::Create(std::string_view driverPath) {
  Close();
  const std::filesystem::path path = MapPath(driverPath);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!fd) return FailedOpen(path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Failed(errno);
  if (!S_ISREG(info.st_mode)) return NotRegular();
  // Emptied only now that it is known to be a regular file.
  if (::ftruncate(fd.get(), 0) != 0) return Failed(errno);
  fd_ = std::move(fd);
  return {};
}

bool TextFile::Write(std::string_view text) const {
  if (!fd_) return false;
  const ssize_t put = ::write(fd_.get(), text.data(), text.size());
  return put == static_cast<ssize_t>(text.size());
}

FileOutcome ReplaceTextFile(std::string_view driverPath, std::string_view text) {
  const std::filesystem::path path = MapPath(driverPath);
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return Failed(errno);
  if (exists && !S_ISREG(existing.st_mode)) return NotRegular();
  TemporaryFile temporary;
  if (const int code = temporary.Create(path)) return Failed(code);
  if (const int code = temporary.Fill(text, exists ? &existing : nullptr)) return Failed(code);
  // The rename replaces the name, never what a link there would point to.
  if (const int code = temporary.MoveTo(path)) return Failed(code);
  return {};
}

}  // namespace vardek::platform
