#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/model/TargetModel.h"

namespace vardek::sim {

// Command codes of the co-simulation line protocol, as the link sends them in "cmd".
enum CoSimCommand : std::int32_t {
  kCmdReset = 0,
  kCmdIdle = 1,
  kCmdStop = 2,
  kCmdStep = 3,
  kCmdRun = 4,
  kCmdRunWithCode = 5,
  kCmdStepWithCode = 6,
  kCmdWriteInDm = 16,
  kCmdReadInDm = 17,
  kCmdWriteSfr = 18,
  kCmdReadSfr = 19,
  kCmdWriteExtDm = 20,
  kCmdReadExtDm = 21,
  kCmdWritePm = 22,
  kCmdReadPm = 23,
  kCmdWriteInDmBurst = 24,
  kCmdReadInDmBurst = 25,
  kCmdWriteExtDmBurst = 26,
  kCmdReadExtDmBurst = 27,
  kCmdWritePmBurst = 28,
  kCmdReadPmBurst = 29,
  kCmdWritePcl = 32,
  kCmdReadPcl = 33,
  kCmdWritePch = 34,
  kCmdReadPch = 35,
  kCmdWaitBp = 49,
};

std::string_view CommandName(std::int32_t code);

// What a command gives back when it has finished.
struct CommandResult {
  std::int32_t datain = 0;
  bool bpStopped = false;
};

// The target side of every command, on the target model. A burst's opening command (start
// address, count) is followed by exactly that many byte commands, which it counts. Program
// memory is a JEDEC-style flash: the unlock cycles of byte program and chip erase are taken as
// commands; any other WRITE_PM writes the byte as it is, as a RAM program memory does.
class PeerCommands {
 public:
  explicit PeerCommands(TargetModel& model) : model_(model) {}

  // Carries out a command; nothing while it cannot finish yet (WAITBP while the target runs).
  std::optional<CommandResult> Execute(std::int32_t code, std::int32_t address, std::int32_t data);
  // Burst and flash sequences start afresh.
  void ResetSequences();

 private:
  struct Burst {
    std::int32_t code = -1;
    std::uint32_t address = 0;
    std::int32_t remaining = 0;
  };

  std::optional<CommandResult> RunControl(std::int32_t code, std::int32_t address,
                                          std::int32_t data);
  CommandResult BurstCommand(std::int32_t code, std::int32_t address, std::int32_t data);
  CommandResult Memory(std::int32_t code, std::int32_t address, std::int32_t data);
  void WriteProgram(std::uint32_t address, std::uint8_t value);
  void WriteCode(std::uint32_t address, std::uint8_t value);
  void HaltIfRunning();
  StopReason StepWithCode(std::int32_t address, std::int32_t code);

  struct Cycle {
    std::uint32_t address;
    std::uint8_t value;
    bool operator==(const Cycle&) const = default;
  };

  TargetModel& model_;
  Burst burst_;
  // Flash cycles taken as the start of a sequence; replayed as plain writes on a mismatch.
  std::vector<Cycle> held_;
};

}  // namespace vardek::sim
