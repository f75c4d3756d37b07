#include "sim/emu/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vardek::sim {
namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

UniqueFd OpenMaster() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) ThrowSystemError("posix_openpt");
  if (::grantpt(master.Get()) != 0) ThrowSystemError("grantpt");
  if (::unlockpt(master.Get()) != 0) ThrowSystemError("unlockpt");
  // Non-blocking so that a driver that stops reading cannot wedge the serving thread in write().
  const int flags = ::fcntl(master.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
    ThrowSystemError("fcntl");
  return master;
}

std::filesystem::path SlaveName(int master) {
  std::array<char, 128> name{};
  if (::ptsname_r(master, name.data(), name.size()) != 0) ThrowSystemError("ptsname_r");
  return name.data();
}

// Held only to keep the line up: its settings stay as a new tty comes, so that the driver
// has to make the line binary itself, as it must on a real port.
UniqueFd OpenSlave(const std::filesystem::path& path) {
  UniqueFd slave(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) ThrowSystemError("open pty slave");
  return slave;
}

// A claim removed by its holder between our open and our lock: try the file now there.
constexpr int kClaimTries = 100;

std::filesystem::path ClaimPathFor(const std::filesystem::path& link) {
  return link.parent_path() / ("." + link.filename().string() + ".lock");
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ReadAll(int fd) {
  std::array<char, 512> buffer{};
  const ssize_t got = ::pread(fd, buffer.data(), buffer.size() - 1, 0);
  return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string();
}

// The holder's record is "<process> <pseudo-terminal>".
std::string TakenMessage(const std::filesystem::path& link, std::string record) {
  while (!record.empty() && record.back() == '\n') record.pop_back();
  const std::size_t blank = record.find(' ');
  const std::string holder = blank == std::string::npos
                                 ? std::string()
                                 : " (process " + record.substr(0, blank) + ", pseudo-terminal " +
                                       record.substr(blank + 1) + ")";
  return link.string() + " is served by another emulator stand-in" + holder +
         "; not taking it over";
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PseudoTerminal::PseudoTerminal() : master_(OpenMaster()), slavePath_(SlaveName(master_.Get())) {
  heldSlave_ = OpenSlave(slavePath_);
}

void PseudoTerminal::Close() {
  heldSlave_.Reset();
  master_.Reset();
}

std::filesystem::path ComPortLink::PathFor(const std::filesystem::path& prefix, int port) {
  return prefix / "dosdevices" / ("com" + std::to_string(port));
}

PortClaim::PortClaim(const std::filesystem::path& link, const std::filesystem::path& target)
    : path_(ClaimPathFor(link)) {
  std::filesystem::create_directories(path_.parent_path());
  for (int tries = 0; tries < kClaimTries && !lock_; ++tries) {
    UniqueFd fd(
        ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) ThrowSystemError("open the port's lock file");
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) ThrowSystemError("fstat");
    if (!S_ISREG(opened.st_mode))
      throw std::runtime_error(path_.string() + " is not a regular file; left alone");
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) ThrowSystemError("lock the port");
      throw std::runtime_error(TakenMessage(link, ReadAll(fd.Get())));
    }
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && SameFile(current, opened)) lock_ = std::move(fd);
  }
  if (!lock_) throw std::runtime_error(path_.string() + " keeps being replaced; port not taken");
  const std::string record = std::to_string(::getpid()) + " " + target.string() + "\n";
  if (::ftruncate(lock_.Get(), 0) != 0 ||
      ::pwrite(lock_.Get(), record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()))
    ThrowSystemError("write the port's lock file");
}

PortClaim::~PortClaim() {
  // Removed while still locked: a stand-in that opened it meanwhile finds it gone and retries.
  ::unlink(path_.c_str());
}

ComPortLink::ComPortLink(const std::filesystem::path& prefix, int port,
                         const std::filesystem::path& target)
    : path_(PathFor(prefix, port)), target_(target), claim_(path_, target_) {
  namespace fs = std::filesystem;
  // No live stand-in serves the port: a link there is a stale one.
  const auto existing = fs::symlink_status(path_);
  if (fs::is_symlink(existing)) {
    fs::remove(path_);
  } else if (fs::exists(existing)) {
    throw fs::filesystem_error("not a link, left alone", path_,
                               std::make_error_code(std::errc::file_exists));
  }
  fs::create_symlink(target_, path_);
}

ComPortLink::~ComPortLink() {
  std::error_code error;
  if (std::filesystem::read_symlink(path_, error) == target_ && !error)
    std::filesystem::remove(path_, error);
}

}  // namespace vardek::sim
