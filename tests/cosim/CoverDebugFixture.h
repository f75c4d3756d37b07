#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LinkProbe.h"
#include "DriverFixture.h"
#include "cosim/CCoverDebug.h"
#include "link/LinkEnvironment.h"
#include "sim/cosim/CoSimPeer.h"
#include "sim/cosim/PeerCommands.h"
#include "sim/model/TargetModel.h"
#include "settings/DriverSettings.h"

namespace vardek::test {

using Bytes = std::vector<std::uint8_t>;

// A command as the peer saw it, by name.
struct Seen {
  std::string name;
  int address = 0;
  int data = 0;
  bool operator==(const Seen&) const = default;
};
inline void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.name << "(" << seen.address << ", " << seen.data << ")";
}

// The co-simulation link against the in-process peer over loopback, through the real
// libSocketUtil.so beside the test program, with a host that records what the user is shown.
class CoverDebugFixture : public DriverFixture {
 protected:
  CoverDebugFixture() : port(sim::FreeLoopbackPort()) {
    SetUpHost();
    DriverSettings().bUseFlash = 1;
  }
  ~CoverDebugFixture() override {
    if (link_->IsDisconnected() == 0 || LinkProbe::LibraryLoaded(*link_)) link_->Close();
    peer.reset();
  }

  CCoverDebug& link() { return *link_; }
  // A link with other limits, or its socket library from another folder, in place of the
  // default one; before it is opened.
  void Relink(const CCoverDebug::Limits& limits,
              std::optional<std::string> libraryFolder = std::nullopt) {
    link_ = std::make_unique<CCoverDebug>(limits, std::move(libraryFolder));
  }

  sim::CoSimPeer& StartPeer(sim::CoSimOptions options = {}) {
    options.port = port;
    peer = std::make_unique<sim::CoSimPeer>(model, options);
    return *peer;
  }
  // Starts the peer and opens the link to it; the opening's records are dropped.
  sim::CoSimPeer& Connected(sim::CoSimOptions options = {}) {
    StartPeer(std::move(options));
    EXPECT_EQ(link_->Open(port, 0), 1);
    peer->ClearRecords();
    host.ClearRecords();
    return *peer;
  }

  std::vector<Seen> Commands() const {
    std::vector<Seen> seen;
    for (const auto& c : peer->Commands())
      seen.push_back(Seen{std::string(sim::CommandName(c.code)), c.address, c.data});
    return seen;
  }
  std::vector<std::string> CommandNames() const {
    std::vector<std::string> names;
    for (const auto& c : Commands()) names.push_back(c.name);
    return names;
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> lines;
    for (const auto& e : peer->Exchanges()) lines.push_back(e.received);
    return lines;
  }
  // The host output without the blank lines that come before every message.
  std::vector<std::string> Shown() const {
    std::vector<std::string> lines;
    for (const auto& line : host.OutputLines()) {
      if (line != std::string(48, ' ')) lines.push_back(line);
    }
    return lines;
  }
  static std::size_t WordCount(const std::string& line) {
    std::size_t count = 0;
    bool inWord = false;
    for (char c : line) {
      const bool blank = c == ' ';
      if (!blank && !inWord) ++count;
      inWord = !blank;
    }
    return count;
  }
  template <typename Use>
  decltype(auto) WithModel(Use&& use) {
    return peer->WithModel(std::forward<Use>(use));
  }
  void LoadCode(std::uint16_t address, const Bytes& bytes) {
    WithModel([&](sim::TargetModel& m) { m.Write(sim::MemorySpace::Code, address, bytes); });
  }
  std::uint8_t CodeAt(std::uint16_t address) {
    return WithModel([&](sim::TargetModel& m) { return m.Read(sim::MemorySpace::Code, address); });
  }

  const int port;
  sim::TargetModel model;
  std::unique_ptr<sim::CoSimPeer> peer;
  std::unique_ptr<CCoverDebug> link_ = std::make_unique<CCoverDebug>();
};

}  // namespace vardek::test
