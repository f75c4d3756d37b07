#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/emu/Frames.h"
#include "sim/model/TargetModel.h"

namespace vardek::sim {

// What the emulator hardware does with each command, on the simulated chip.
//
// A command it cannot carry out gets status A 1 (circuit failure) and no data: an unknown code,
// a memory, register, step or breakpoint command while the target runs, a PC write without two
// data bytes, a breakpoint slot above 3. A read answers exactly the length asked, at most 512
// bytes; a value shorter than that (PC, a status byte) comes first and zeros follow.
class EmulatorCommands {
 public:
  explicit EmulatorCommands(TargetModel& model) : model_(model) {}

  Answer execute(const Request& request);
  // The answer's frame fields for `request`, without data or status.
  static Answer blankAnswer(const Request& request);

  // 0 after power-up; non-zero once the connect init command has arrived.
  std::uint8_t connectState() const { return connectState_; }
  void setConnectState(std::uint8_t state) { connectState_ = state; }
  // When set, the connect command answers this state instead of the real one.
  void setConnectAnswer(std::optional<std::uint8_t> state) { connectAnswer_ = state; }
  // The address field of the last connect command: the deliverable's supply voltage.
  std::optional<std::uint32_t> lastConnectAddress() const { return lastConnectAddress_; }

 private:
  using Outcome = std::optional<std::vector<std::uint8_t>>;  // none: circuit failure

  Outcome carryOut(const Request& request);
  Outcome connect(const Request& request);
  Outcome stopRun();
  Outcome readMemory(MemorySpace space, std::uint32_t address, std::uint16_t length);
  Outcome writeMemory(MemorySpace space, std::uint32_t address,
                      const std::vector<std::uint8_t>& bytes);
  Outcome writePc(const Request& request);
  Outcome setBreak(const Request& request);
  Outcome readFlash(const Request& request);
  std::uint8_t breakStatus() const;

  TargetModel& model_;
  std::uint8_t connectState_ = 0;
  std::optional<std::uint8_t> connectAnswer_;
  std::optional<std::uint32_t> lastConnectAddress_;
};

}  // namespace vardek::sim
