// Commands per second of SendCommand against the in-process peer over loopback, next to a
// baseline that makes the same three line round trips per command through the same socket
// library, with no link code. The goal: the link reaches at least 0.9 of the baseline.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cosim/CCoverDebug.h"
#include "sim/cosim/CoSimPeer.h"
#include "sim/model/TargetModel.h"
#include "socketutil/SocketUtil.h"
#include "platform/Sockets.h"

namespace {

using namespace vardek;

sim::CoSimOptions PeerOptions(int port) {
  sim::CoSimOptions options;
  options.port = port;
  options.recordLines = false;
  return options;
}

// The link as the host uses it, opened against its own peer.
class LinkSide {
 public:
  LinkSide() : port_(sim::freeLoopbackPort()), peer_(model_, PeerOptions(port_)) {
    ok_ = link_.Open(port_, 0) == 1;
  }
  ~LinkSide() { link_.Close(); }
  bool ok() const { return ok_; }
  bool Command() { return link_.SendCommand("READ_SFR", 0x81, 0) == 1 && link_.lastDataIn == 7; }

 private:
  int port_;
  sim::TargetModel model_;
  sim::CoSimPeer peer_;
  CCoverDebug link_;
  bool ok_ = false;
};

// What a user would write with the library alone: the same three lines per command, each
// answered, the finished flag checked.
class BaselineSide {
 public:
  BaselineSide() : port_(sim::freeLoopbackPort()) {
    server_ = sockMakeServer(port_, 1);
    peer_ = std::make_unique<sim::CoSimPeer>(model_, PeerOptions(port_));
    sockSetTimeout(server_, 5000);
    char* name = nullptr;
    client_ = sockAcceptServer(server_, &name);
    ok_ = client_ >= 0 && sockPutLine(client_, "Hello\n") == 0;
    for (int i = 0; ok_ && i < 3; ++i) ok_ = sockGetLine(client_, 0) != nullptr;
  }
  ~BaselineSide() {
    platform::ShutDownAndClose(client_);
    platform::ShutDownAndClose(server_);
    peer_.reset();
  }
  bool ok() const { return ok_; }
  bool Command() {
    const char* answer = RoundTrip(" 1 19 0 129 0\n");
    if (answer == nullptr || answer[0] != '1') return false;
    return RoundTrip(" 0 19 1 129 0\n") != nullptr && RoundTrip(" 0 19 0 129 0\n") != nullptr;
  }

 private:
  const char* RoundTrip(const char* line) {
    if (sockPutLine(client_, line) != 0) return nullptr;
    return sockGetLine(client_, 0);
  }
  int port_;
  sim::TargetModel model_;
  int server_ = -1;
  int client_ = -1;
  std::unique_ptr<sim::CoSimPeer> peer_;
  bool ok_ = false;
};

template <typename Side>
double Rate(Side& side, int commands) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < commands; ++i) {
    if (!side.Command()) return 0;
  }
  return commands / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Summary {
  double median, low, high;  // median and the middle 80 %
};

Summary Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) { return values[static_cast<std::size_t>(share * (values.size() - 1))]; };
  return Summary{at(0.5), at(0.1), at(0.9)};
}

}  // namespace

int main() {
  constexpr int kRounds = 21;
  constexpr int kCommands = 1000;
  LinkSide link;
  BaselineSide baseline;
  if (!link.ok() || !baseline.ok()) {
    std::fprintf(stderr, "co-simulation bench: could not connect (libSocketUtil.so beside the program?)\n");
    return 1;
  }
  Rate(link, 200);
  Rate(baseline, 200);
  // Loopback wake-ups drift with what else the machine does: short rounds of both sides in
  // turn, and the median round counts.
  std::vector<double> linkRates, baselineRates, ratios;
  for (int round = 0; round < kRounds; ++round) {
    const bool linkFirst = round % 2 == 0;
    const double first = linkFirst ? Rate(link, kCommands) : Rate(baseline, kCommands);
    const double second = linkFirst ? Rate(baseline, kCommands) : Rate(link, kCommands);
    linkRates.push_back(linkFirst ? first : second);
    baselineRates.push_back(linkFirst ? second : first);
    ratios.push_back(baselineRates.back() > 0 ? linkRates.back() / baselineRates.back() : 0);
  }
  const Summary l = Summarise(linkRates), b = Summarise(baselineRates), r = Summarise(ratios);
  std::printf("SendCommand through the link: %.0f commands/s (10-90 %%: %.0f-%.0f)\n", l.median, l.low, l.high);
  std::printf("baseline, library alone:      %.0f commands/s (10-90 %%: %.0f-%.0f)\n", b.median, b.low, b.high);
  std::printf("ratio (median of %d interleaved rounds of %d commands): %.3f (10-90 %%: %.3f-%.3f), goal >= 0.9\n",
              kRounds, kCommands, r.median, r.low, r.high);
  return 0;
}
