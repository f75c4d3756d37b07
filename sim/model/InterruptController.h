#pragma once

#include <cstdint>

#include "sim/model/Memories.h"
#include "sim/model/Sfr.h"

namespace vardek::sim {

// The five 8051 interrupt sources (INT0, timer 0, INT1, timer 1, serial) with IE enables and two IP
// priority levels. Polled after each instruction; an interrupt is taken when its level is above
// every level in service. The instruction after RETI always runs first (s51, the reference, does
// not hold one back after writes to IE or IP, and neither does this model).
class InterruptController {
 public:
  explicit InterruptController(Memories& memory) : memory_(memory) {}

  void Reset();

  static constexpr std::uint16_t kNone = 0;  // no interrupt has its vector at 0

  // The vector to call now, or kNone; the source is then in service and its flag cleared where the
  // hardware clears it (TF0, TF1, edge-triggered IE0/IE1).
  std::uint16_t Poll() {
    if (deferred_) {
      deferred_ = false;
      return kNone;
    }
    const std::uint8_t enable = memory_.SfrAt(sfr::kIe);
    if (!(enable & sfr::ie::kEa) || !(enable & sfr::ie::kSources)) return kNone;
    return PollSources(enable);
  }

  void ReturnFromInterrupt();  // RETI: ends the highest level in service
  // TCON or P3 written: level-triggered IE0/IE1 follow the INT0/INT1 latches, and a falling edge
  // sets an edge-triggered one.
  void ExternalInputsChanged(std::uint8_t oldP3);

 private:
  std::uint16_t PollSources(std::uint8_t enable);
  std::uint8_t Requests() const;

  Memories& memory_;
  std::uint8_t inService_ = 0;  // bit 0: a low-priority handler runs, bit 1: a high-priority one
  bool deferred_ = false;
};

}  // namespace vardek::sim
