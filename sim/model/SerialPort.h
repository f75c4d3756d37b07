#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "sim/model/Memories.h"

namespace vardek::sim {

// The serial port's transmit side: a byte written to SBUF goes out at once into a buffer the host
// side reads, and TI is set. SBUF reads return the receive register, which nothing fills here.
class SerialPort {
 public:
  explicit SerialPort(Memories& memory) : memory_(memory) {}

  void reset() { received_ = 0; }
  void transmit(std::uint8_t byte);
  std::uint8_t receiveRegister() const { return received_; }

  // Safe from any thread, also while the core runs.
  std::string takeOutput();
  std::string output() const;

 private:
  Memories& memory_;
  std::uint8_t received_ = 0;
  mutable std::mutex outputMutex_;  // taken only by SBUF writes and the readers, never per instruction
  std::string transmitted_;
};

}  // namespace vardek::sim
