#include "debug/ProjectFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace vardek::debug {
namespace {

constexpr std::size_t kMostRead = 64 * 1024;  // the option text is one short line
constexpr int kTemporaryNameTries = 100;

std::string SystemText(int code) { return std::generic_category().message(code); }

// Closes its descriptor on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes it now; the system's code when that failed.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Why an open failed: something there that is no regular file, or the system's reason.
std::string OpenProblem(const std::filesystem::path& file, int code) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return kNotRegular;
  return SystemText(code);
}

int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

// Writes text into a new file beside `file` and renames it over `file`; the system's code.
int ReplaceWith(const std::filesystem::path& file, std::string_view text, const struct stat* old) {
  std::random_device seed;
  for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
    std::filesystem::path temporary = file;
    temporary += '.';
    temporary += std::to_string(seed());
    temporary += ".tmp";
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    int code = old != nullptr && ::fchmod(fd.get(), old->st_mode & 07777) != 0 ? errno : 0;
    if (code == 0) code = WriteAll(fd.get(), text);
    if (code == 0 && ::fsync(fd.get()) != 0) code = errno;
    if (code == 0) code = fd.Close();
    // The rename replaces the name, never what a link there would point to.
    if (code == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) code = errno;
    if (code != 0) ::unlink(temporary.c_str());
    return code;
  }
  return EEXIST;
}

}  // namespace

ProjectOptions ReadProjectOptions(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return {{}, OpenProblem(file, errno)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return {{}, SystemText(errno)};
  if (!S_ISREG(info.st_mode)) return {{}, kNotRegular};
  std::string text(kMostRead, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {{}, SystemText(errno)};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return {OptionLine(text), {}};
}

std::optional<std::string> WriteProjectOptions(const std::filesystem::path& file,
                                               std::string_view text) {
  struct stat old {};
  const bool exists = ::lstat(file.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return SystemText(errno);
  if (exists && !S_ISREG(old.st_mode)) return kNotRegular;
  const std::string line = std::string(text) + "\n";
  if (const int code = ReplaceWith(file, line, exists ? &old : nullptr)) return SystemText(code);
  return std::nullopt;
}

}  // namespace vardek::debug
