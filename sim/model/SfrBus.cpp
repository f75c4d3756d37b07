/*
 * Routes SFR reads and writes that have side effects to the serial port, timers, interrupt
 * controller or flash controller, and sends everything else to plain storage.
 */
#include "sim/model/SfrBus.h"

namespace vardek::sim {

std::uint8_t SfrBus::ReadSpecial(std::uint8_t address) {
  if (address == sfr::kSbuf) return serial_.ReceiveRegister();
  if (SpiFlashController::Owns(address)) return flashController_.Read(address);
  return memory_.SfrAt(address);
}

void SfrBus::Write(std::uint8_t address, std::uint8_t value) {
  switch (address) {
    case sfr::kSbuf: serial_.Transmit(value); return;
    case sfr::kTcon:
    case sfr::kTmod:
      memory_.SfrAt(address) = value;
      // Passing the current P3 as the old value means no edge is seen, so only level-triggered
      // flags update.
      interrupts_.ExternalInputsChanged(memory_.SfrAt(sfr::kP3));
      timers_.ControlChanged();
      return;
    case sfr::kP3: {
      const std::uint8_t old = memory_.SfrAt(sfr::kP3);
      memory_.SfrAt(address) = value;
      interrupts_.ExternalInputsChanged(old);
      timers_.PortChanged(old, value);
      return;
    }
    default: break;
  }
  if (SpiFlashController::Owns(address)) {
    flashController_.Write(address, value);
  } else {
    memory_.SfrAt(address) = value;
  }
}

}  // namespace vardek::sim
