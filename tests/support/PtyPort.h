#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/UniqueFd.h"

namespace vardek::test {

// A pseudo-terminal linked as com<N> in the prefix: the test plays the far end on the
// master side and holds a slave descriptor of its own, so the line stays up. The line keeps
// the settings a new tty comes with; making it binary is the driver's job.
class PtyPort {
 public:
  PtyPort(const std::filesystem::path& prefix, int port) {
    master_.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ::grantpt(master_.get());
    ::unlockpt(master_.get());
    slavePath_ = ::ptsname(master_.get());
    slave_.Reset(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    link_ = prefix / "dosdevices" / ("com" + std::to_string(port));
    std::filesystem::create_directories(link_.parent_path());
    std::filesystem::create_symlink(slavePath_, link_);
  }
  ~PtyPort() {
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
  }
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int slaveFd() const { return slave_.get(); }

  void Send(const std::vector<std::uint8_t>& bytes) const {
    (void)!::write(master_.get(), bytes.data(), bytes.size());
  }
  // Everything that arrives within the wait.
  std::vector<std::uint8_t> Receive(int waitMs = 200) const {
    std::vector<std::uint8_t> bytes;
    pollfd p{master_.get(), POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN) != 0) {
      std::uint8_t buffer[4096];
      const ssize_t got = ::read(master_.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
      waitMs = 50;
    }
    return bytes;
  }
  // Takes the port the way another program would hold it.
  platform::UniqueFd Hold() const {
    platform::UniqueFd fd(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ::flock(fd.get(), LOCK_EX);
    return fd;
  }
  void HangUp() {
    master_.Reset();
    slave_.Reset();
  }

 private:
  platform::UniqueFd master_;
  platform::UniqueFd slave_;
  std::string slavePath_;
  std::filesystem::path link_;
};

}  // namespace vardek::test
