#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "socketutil/LineChannel.h"

namespace vardek::test {

// A peer that follows a script: after the opening it expects each line of the link in turn
// and answers it as written, noting every line that differs from the script.
class ScriptedPeer {
 public:
  struct Step {
    std::string expected;
    std::string answer;
  };

  ScriptedPeer(int port, std::vector<std::string> opening, std::vector<Step> script)
      : opening_(std::move(opening)),
        script_(std::move(script)),
        thread_([this, port] { Run(port); }) {}
  ~ScriptedPeer() {
    if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }

  // Call after the link is done: joins the conversation first.
  std::vector<std::string> Mismatches() {
    if (thread_.joinable()) thread_.join();
    return mismatches_;
  }
  std::string greeting;

 private:
  void Run(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 500; ++attempt) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        fd_ = fd;
        break;
      }
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd_.load() < 0) return;
    socketutil::LineChannel lines(fd_.load());
    lines.SetLimit(std::chrono::milliseconds(5000));
    if (auto hello = lines.GetLine()) greeting = *hello;
    for (const std::string& line : opening_) lines.Put(line + "\n");
    for (const Step& step : script_) {
      const auto got = lines.GetLine();
      if (!got) {
        mismatches_.push_back("no line where the script expects '" + step.expected + "'");
        break;
      }
      if (*got != step.expected)
        mismatches_.push_back("'" + std::string(*got) + "' where the script expects '" +
                              step.expected + "'");
      lines.Put(step.answer + "\n");
    }
    // Nothing more may come before the link closes.
    lines.SetLimit(std::chrono::milliseconds(200));
    if (const auto extra = lines.GetLine())
      mismatches_.push_back("extra line '" + std::string(*extra) + "'");
    ::close(fd_.exchange(-1));
  }

  std::vector<std::string> opening_;
  std::vector<Step> script_;
  std::vector<std::string> mismatches_;
  std::atomic<int> fd_{-1};
  std::thread thread_;
};

}  // namespace vardek::test
