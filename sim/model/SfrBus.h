#pragma once

#include <bit>
#include <cstdint>

#include "sim/model/InterruptController.h"
#include "sim/model/Memories.h"
#include "sim/model/SerialPort.h"
#include "sim/model/Sfr.h"
#include "sim/model/SpiFlashController.h"
#include "sim/model/Timers.h"

namespace vardek::sim {

// Every SFR access, by the core and by the debugger alike, so that registers with side effects
// (the flash controller, SBUF, timer and interrupt control) behave the same for both. Registers
// without side effects are plain storage in Memories::sfr.
class SfrBus {
 public:
  SfrBus(Memories& memory, Timers& timers, InterruptController& interrupts, SerialPort& serial,
         SpiFlashController& flashController)
      : memory_(memory),
        timers_(timers),
        interrupts_(interrupts),
        serial_(serial),
        flashController_(flashController) {}

  std::uint8_t Read(std::uint8_t address) {
    if (address == sfr::kPsw) return PswWithParity();
    if (HasReadSideEffect(address)) return ReadSpecial(address);
    return memory_.SfrAt(address);
  }

  void Write(std::uint8_t address, std::uint8_t value);

 private:
  // PSW with P computed from ACC; P is never kept up to date in storage.
  std::uint8_t PswWithParity() const {
    const auto parity = static_cast<std::uint8_t>(std::popcount(memory_.SfrAt(sfr::kAcc)) & 1);
    return static_cast<std::uint8_t>((memory_.SfrAt(sfr::kPsw) & ~sfr::psw::kP) | parity);
  }
  static bool HasReadSideEffect(std::uint8_t address) {
    return address == sfr::kSbuf || (address >= sfr::kSpifAdrL && address <= sfr::kSpifRData);
  }
  std::uint8_t ReadSpecial(std::uint8_t address);

  Memories& memory_;
  Timers& timers_;
  InterruptController& interrupts_;
  SerialPort& serial_;
  SpiFlashController& flashController_;
};

}  // namespace vardek::sim
