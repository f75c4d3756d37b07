#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempPrefix.h"
#include "hoststub/DriverLibrary.h"
#include "hoststub/HostStandIn.h"
#include "sim/emu/EmulatorStandIn.h"
#include "sim/model/TargetModel.h"

namespace vardek::bench {

// The 5 V deliverable loaded once, played by the host stand-in, and one emulator stand-in per
// line speed, each on its own COM port of a private prefix and paced at its speed in both
// directions. One session is open at a time, at the speed asked for, so that the speeds can
// take turns within one run.
class PacedSessions {
 public:
  // optionText: the project's option text; extraIni: more [Settings] lines ("Key=Value\r\n").
  PacedSessions(const std::vector<unsigned>& bauds, std::string optionText,
                std::string extraIni = "", bool recordRequests = true);
  ~PacedSessions();
  PacedSessions(const PacedSessions&) = delete;
  PacedSessions& operator=(const PacedSessions&) = delete;

  bool loaded() const { return host_ != nullptr; }
  // Ends the open session, if any, and starts one at `baud`; false when it did not start.
  bool Start(unsigned baud);
  void End();

  hoststub::HostStandIn& host() { return *host_; }
  hoststub::DriverExports& driver() { return *driver_; }
  sim::EmulatorStandIn& emulator(unsigned baud) { return *lines_.at(baud).emulator; }
  sim::TargetModel& model(unsigned baud) { return *lines_.at(baud).model; }

 private:
  struct Line {
    int port = 0;
    std::unique_ptr<sim::TargetModel> model;
    std::unique_ptr<sim::EmulatorStandIn> emulator;
  };

  test::TempPrefix prefix_;
  std::string extraIni_;
  std::map<unsigned, Line> lines_;
  std::unique_ptr<hoststub::DriverLibrary> driver_;
  std::unique_ptr<hoststub::HostStandIn> host_;
  bool open_ = false;
};

}  // namespace vardek::bench
