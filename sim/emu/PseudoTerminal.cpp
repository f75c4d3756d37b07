#include "sim/emu/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

namespace vardek::sim {
namespace {

[[noreturn]] void throwSystemError(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

UniqueFd openMaster() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) throwSystemError("posix_openpt");
  if (::grantpt(master.get()) != 0) throwSystemError("grantpt");
  if (::unlockpt(master.get()) != 0) throwSystemError("unlockpt");
  // Non-blocking so that a driver that stops reading cannot wedge the serving thread in write().
  const int flags = ::fcntl(master.get(), F_GETFL);
  if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) != 0) throwSystemError("fcntl");
  return master;
}

std::filesystem::path slaveName(int master) {
  std::array<char, 128> name{};
  if (::ptsname_r(master, name.data(), name.size()) != 0) throwSystemError("ptsname_r");
  return name.data();
}

// Held only to keep the line up: its settings stay as a new tty comes, so that the driver
// has to make the line binary itself, as it must on a real port.
UniqueFd openSlave(const std::filesystem::path& path) {
  UniqueFd slave(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) throwSystemError("open pty slave");
  return slave;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PseudoTerminal::PseudoTerminal()
    : master_(openMaster()), slavePath_(slaveName(master_.get())) {
  heldSlave_ = openSlave(slavePath_);
}

void PseudoTerminal::close() {
  heldSlave_.reset();
  master_.reset();
}

std::filesystem::path ComPortLink::pathFor(const std::filesystem::path& prefix, int port) {
  return prefix / "dosdevices" / ("com" + std::to_string(port));
}

ComPortLink::ComPortLink(const std::filesystem::path& prefix, int port, const std::filesystem::path& target)
    : path_(pathFor(prefix, port)), target_(target) {
  namespace fs = std::filesystem;
  fs::create_directories(path_.parent_path());
  const auto existing = fs::symlink_status(path_);
  if (fs::is_symlink(existing)) {
    fs::remove(path_);
  } else if (fs::exists(existing)) {
    throw fs::filesystem_error("not a link, left alone", path_, std::make_error_code(std::errc::file_exists));
  }
  fs::create_symlink(target_, path_);
}

ComPortLink::~ComPortLink() {
  std::error_code error;
  if (std::filesystem::read_symlink(path_, error) == target_ && !error) std::filesystem::remove(path_, error);
}

}  // namespace vardek::sim
