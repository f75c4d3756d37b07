#include "sim/model/SfrBus.h"

namespace vardek::sim {

std::uint8_t SfrBus::readSpecial(std::uint8_t address) {
  if (address == sfr::kSbuf) return serial_.receiveRegister();
  if (SpiFlashController::owns(address)) return flashController_.read(address);
  return memory_.sfrAt(address);
}

void SfrBus::write(std::uint8_t address, std::uint8_t value) {
  switch (address) {
    case sfr::kSbuf: serial_.transmit(value); return;
    case sfr::kTcon:
    case sfr::kTmod:
      memory_.sfrAt(address) = value;
      interrupts_.externalInputsChanged(memory_.sfrAt(sfr::kP3));
      timers_.controlChanged();
      return;
    case sfr::kP3: {
      const std::uint8_t old = memory_.sfrAt(sfr::kP3);
      memory_.sfrAt(address) = value;
      interrupts_.externalInputsChanged(old);
      timers_.portChanged(old, value);
      return;
    }
    default: break;
  }
  if (SpiFlashController::owns(address)) {
    flashController_.write(address, value);
  } else {
    memory_.sfrAt(address) = value;
  }
}

}  // namespace vardek::sim
