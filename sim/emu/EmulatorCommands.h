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

  Answer Execute(const Request& request);
  // The answer's frame fields for `request`, without data or status.
  static Answer BlankAnswer(const Request& request);

  // 0 after power-up; non-zero once the connect init command has arrived.
  std::uint8_t ConnectState() const { return connectState_; }
  void SetConnectState(std::uint8_t state) { connectState_ = state; }
  // When set, the connect command answers this state instead of the real one.
  void SetConnectAnswer(std::optional<std::uint8_t> state) { connectAnswer_ = state; }
  // The address field of the last connect command: the deliverable's supply voltage.
  std::optional<std::uint32_t> LastConnectAddress() const { return lastConnectAddress_; }

 private:
  using Outcome = std::optional<std::vector<std::uint8_t>>;  // none: circuit failure

  Outcome CarryOut(const Request& request);
  Outcome Connect(const Request& request);
  Outcome StopRun();
  Outcome ReadMemory(MemorySpace space, std::uint32_t address, std::uint16_t length);
  Outcome WriteMemory(MemorySpace space, std::uint32_t address,
                      const std::vector<std::uint8_t>& bytes);
  Outcome WritePc(const Request& request);
  Outcome SetBreak(const Request& request);
  Outcome ReadFlash(const Request& request);
  std::uint8_t BreakStatus() const;

  TargetModel& model_;
  std::uint8_t connectState_ = 0;
  std::optional<std::uint8_t> connectAnswer_;
  std::optional<std::uint32_t> lastConnectAddress_;
};

}  // namespace vardek::sim
