#pragma once

#include <filesystem>

namespace vardek::sim {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();
  void Reset();

 private:
  int fd_ = -1;
};

// A pseudo-terminal whose master side is the emulator's end of the line. It keeps one slave
// descriptor open for its whole life, so the master never sees a hang-up when the driver closes
// and reopens the port. The line settings are left as a new tty has them: making the line
// binary is the driver's job.
class PseudoTerminal {
 public:
  PseudoTerminal();  // throws std::system_error

  int Master() const { return master_.Get(); }
  const std::filesystem::path& SlavePath() const { return slavePath_; }
  bool IsOpen() const { return static_cast<bool>(master_); }
  // Closes both ends held here, as an emulator that was unplugged.
  void Close();

 private:
  UniqueFd master_;
  UniqueFd heldSlave_;
  std::filesystem::path slavePath_;
};

// One stand-in's claim on a COM link: a lock file beside the link, locked while the stand-in
// lives (the lock goes with the process, however it ends) and naming its process and
// pseudo-terminal. The constructor throws std::runtime_error, naming them, while another
// stand-in holds the claim.
class PortClaim {
 public:
  PortClaim(const std::filesystem::path& link, const std::filesystem::path& target);
  ~PortClaim();  // removes the lock file
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

 private:
  std::filesystem::path path_;
  UniqueFd lock_;
};

// `<prefix>/dosdevices/com<N>` as a symbolic link to a tty. A stale link there is replaced; a
// link served by another live stand-in is refused (PortClaim). The destructor removes the link
// unless someone has pointed it elsewhere since.
class ComPortLink {
 public:
  ComPortLink(const std::filesystem::path& prefix, int port, const std::filesystem::path& target);
  ~ComPortLink();
  ComPortLink(const ComPortLink&) = delete;
  ComPortLink& operator=(const ComPortLink&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  static std::filesystem::path PathFor(const std::filesystem::path& prefix, int port);

 private:
  std::filesystem::path path_;
  std::filesystem::path target_;
  PortClaim claim_;
};

}  // namespace vardek::sim
