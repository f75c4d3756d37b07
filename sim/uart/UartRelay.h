#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "sim/emu/PseudoTerminal.h"
#include "sim/model/TargetModel.h"

namespace vardek::sim {

// The target's serial port on a pseudo-terminal of its own, as a board's UART on a USB serial
// adapter: what the program sends comes out at the slave side, what is written there reaches
// the program's receiver. The line comes as a new tty does; making it raw is the reader's job.
// What the program sent before a stop is on the line before the stop shows, as far as the line
// has room. Output that nobody takes is kept up to kPendingLimit, then the oldest is dropped.
class UartRelay {
 public:
  static constexpr std::size_t kPendingLimit = 64 * 1024;

  explicit UartRelay(TargetModel& model);  // throws std::system_error
  ~UartRelay();
  UartRelay(const UartRelay&) = delete;
  UartRelay& operator=(const UartRelay&) = delete;

  const std::filesystem::path& SlavePath() const { return pty_.SlavePath(); }

 private:
  void Serve(const std::stop_token& stop);
  void Wake() const;
  // Takes the program's output and writes what the line takes now.
  void Pass();

  TargetModel& model_;
  PseudoTerminal pty_;
  UniqueFd wakeFd_;
  std::mutex passing_;  // the output on its way, for the serving thread and a stop
  std::string pending_;
  std::jthread thread_;  // last: starts once everything above exists
};

}  // namespace vardek::sim
