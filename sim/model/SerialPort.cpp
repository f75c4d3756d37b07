#include "sim/model/SerialPort.h"

#include <utility>

#include "sim/model/Sfr.h"

namespace vardek::sim {

void SerialPort::transmit(std::uint8_t byte) {
  {
    const std::scoped_lock lock(outputMutex_);
    transmitted_.push_back(static_cast<char>(byte));
  }
  memory_.sfrAt(sfr::kScon) |= sfr::scon::kTi;
}

std::string SerialPort::takeOutput() {
  const std::scoped_lock lock(outputMutex_);
  return std::exchange(transmitted_, {});
}

std::string SerialPort::output() const {
  const std::scoped_lock lock(outputMutex_);
  return transmitted_;
}

}  // namespace vardek::sim
