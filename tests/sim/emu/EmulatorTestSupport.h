#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/emu/Crc16.h"
#include "sim/emu/EmulatorStandIn.h"
#include "sim/emu/Frames.h"
#include "sim/model/TargetModel.h"
#include "tests/support/TempFolder.h"

namespace vardek::sim::test {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

inline constexpr auto kAnswerTimeout = 2000ms;
inline constexpr auto kQuietTime = 150ms;

// A temporary prefix folder, removed with everything in it.
class TempDir : public vardek::test::TempFolder {
 public:
  TempDir() : TempFolder("vardek-emu-test") {}
};

// An answer frame taken apart.
struct AnswerFrame {
  Bytes bytes;
  std::uint8_t command = 0;
  std::uint32_t address = 0;
  Bytes data;
  std::uint8_t statusA = 0;
  std::uint8_t statusB = 0;
  bool crcOk = false;

  bool Succeeded() const { return crcOk && statusA == 0 && statusB == 0; }
};

inline AnswerFrame ParseAnswer(const Bytes& bytes) {
  AnswerFrame answer;
  answer.bytes = bytes;
  if (bytes.size() < 12) return answer;
  answer.command = bytes[1];
  answer.address = std::uint32_t{bytes[2]} << 24 | std::uint32_t{bytes[3]} << 16 |
                   std::uint32_t{bytes[4]} << 8 | bytes[5];
  const std::size_t length = std::size_t{bytes[6]} << 8 | bytes[7];
  if (bytes.size() != length + 12) return answer;
  answer.data.assign(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(length));
  answer.statusA = bytes[8 + length];
  answer.statusB = bytes[9 + length];
  const auto crc = Crc16Xmodem(std::span(bytes).first(10 + length));
  answer.crcOk = bytes[10 + length] == (crc >> 8) && bytes[11 + length] == (crc & 0xFF);
  return answer;
}

// The driver's end of the line, reduced to raw bytes: opens the COM link, raw mode, poll timeouts.
class RawClient {
 public:
  explicit RawClient(const std::filesystem::path& port)
      : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + port.string());
    termios settings{};
    ::tcgetattr(fd_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(fd_, TCSANOW, &settings);
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  int Fd() const { return fd_; }

  void Send(std::span<const std::uint8_t> bytes) const {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Up to `count` bytes, fewer when `timeout` passes first or the line closes.
  Bytes Read(std::size_t count, std::chrono::milliseconds timeout = kAnswerTimeout) const {
    Bytes bytes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (bytes.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
      if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t chunk[600];
      const auto got = ::read(fd_, chunk, std::min(sizeof chunk, count - bytes.size()));
      if (got <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }

  // A whole answer: the head, then as many bytes as its length announces.
  AnswerFrame ReadAnswer() const {
    Bytes bytes = Read(frame::kHeadSize);
    if (bytes.size() == frame::kHeadSize) {
      const std::size_t length = std::size_t{bytes[6]} << 8 | bytes[7];
      const Bytes rest = Read(length + 4);
      bytes.insert(bytes.end(), rest.begin(), rest.end());
    }
    return ParseAnswer(bytes);
  }

  AnswerFrame Exchange(std::uint8_t command, std::uint32_t address, std::uint16_t length,
                       std::span<const std::uint8_t> data = {}) const {
    Send(EncodeRequest(command, address, length, data));
    return ReadAnswer();
  }
  AnswerFrame Write(std::uint8_t command, std::uint32_t address, const Bytes& data) const {
    return Exchange(command, address, static_cast<std::uint16_t>(data.size()), data);
  }
  AnswerFrame Order(std::uint8_t command, std::uint32_t address = 0) const {
    return Exchange(command, address, 0);
  }

  // True when nothing at all arrives for `quiet`.
  bool StaysQuiet(std::chrono::milliseconds quiet = kQuietTime) const {
    return Read(1, quiet).empty();
  }

  // True once the other end has gone: a hang-up, an error or end of file on the line.
  bool SeesHangUp(std::chrono::milliseconds timeout = kAnswerTimeout) const {
    pollfd entry{.fd = fd_, .events = POLLIN, .revents = 0};
    if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0) return false;
    if (entry.revents & (POLLHUP | POLLERR)) return true;
    std::uint8_t byte = 0;
    return ::read(fd_, &byte, 1) <= 0;
  }

 private:
  int fd_;
};

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = kAnswerTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A simulated chip behind the stand-in on COM<kPort> of a private prefix, and a client on it.
class EmulatorTest : public testing::Test {
 protected:
  static constexpr int kPort = 7;

  EmulatorTest() { Start({}); }

  void Start(EmulatorOptions options) {
    client_.reset();
    emulator_.reset();
    options.prefix = prefix_.path();
    options.comPort = kPort;
    emulator_.emplace(model_, options);
    client_.emplace(emulator_->LinkPath());
  }

  EmulatorStandIn& Emulator() { return *emulator_; }
  const RawClient& Client() const { return *client_; }
  template <typename Use>
  decltype(auto) WithModel(Use&& use) {
    return emulator_->WithModel(std::forward<Use>(use));
  }
  std::uint8_t ReadSfr(std::uint8_t address) {
    return WithModel([&](TargetModel& model) { return model.ReadSfr(address); });
  }

  // Asks for the run state until the target has stopped; false when it is still running.
  bool WaitForStop() const {
    return Eventually([this] {
      const auto answer = Client().Exchange(emucmd::kQueryRun, 0, 1);
      return answer.Succeeded() && answer.data == Bytes{0};
    });
  }

  TempDir prefix_;
  TargetModel model_;
  std::optional<EmulatorStandIn> emulator_;
  std::optional<RawClient> client_;
};

}  // namespace vardek::sim::test
