#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "sim/emu/EmulatorStandIn.h"

namespace vardek::bench {

// The baseline a user would write for the same exchanges: the recorded request frames written
// again, one at a time, over the same paced line, each answer read with as few calls as the
// line allows (whatever it holds per call) until it is complete; after the erase request the
// same pause as the driver's before its answer is read. No framing, checks or retries.
class PlainReplay {
 public:
  // Opens the COM port's tty (while no session holds it) and makes the line raw.
  explicit PlainReplay(const std::filesystem::path& port);
  ~PlainReplay();
  PlainReplay(const PlainReplay&) = delete;
  PlainReplay& operator=(const PlainReplay&) = delete;

  bool ok() const { return fd_ >= 0; }
  // Seconds for all of the exchanges; a negative value when an answer did not come.
  double Replay(const std::vector<sim::RecordedRequest>& requests,
                std::chrono::milliseconds erasePause) const;

 private:
  bool ReadAll(std::size_t count) const;

  int fd_ = -1;
};

}  // namespace vardek::bench
