/*
 * Moves bytes between the program and the host. Transmit appends to a locked output string and
 * raises TI, and the host drains that string with TakeOutput or copies it with Output. FeedInput
 * queues host bytes, which ReceiveNext hands to the receive register one at a time.
 */
#include "sim/model/SerialPort.h"

#include <algorithm>
#include <utility>

#include "sim/model/Sfr.h"

namespace vardek::sim {

void SerialPort::Transmit(std::uint8_t byte) {
  {
    const std::scoped_lock lock(outputMutex_);
    const bool wasEmpty = transmitted_.empty();
    transmitted_.push_back(static_cast<char>(byte));
    // The listener fires only when the buffer goes from empty to non-empty.
    if (wasEmpty && outputListener_) outputListener_();
  }
  memory_.SfrAt(sfr::kScon) |= sfr::scon::kTi;
}

std::string SerialPort::TakeOutput() {
  const std::scoped_lock lock(outputMutex_);
  return std::exchange(transmitted_, {});
}

std::string SerialPort::Output() const {
  const std::scoped_lock lock(outputMutex_);
  return transmitted_;
}

void SerialPort::SetOutputListener(std::function<void()> listener) {
  const std::scoped_lock lock(outputMutex_);
  outputListener_ = std::move(listener);
  if (!transmitted_.empty() && outputListener_) outputListener_();  // what waits already
}

std::size_t SerialPort::FeedInput(std::string_view bytes) {
  const std::scoped_lock lock(lineMutex_);
  // With 4090 bytes waiting, feeding 10 stores 6 and returns 6.
  const std::size_t fits = std::min(bytes.size(), kLineLimit - line_.size());
  line_.insert(line_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fits));
  if (!line_.empty()) lineWaiting_.store(true, std::memory_order_release);
  return fits;
}

void SerialPort::ReceiveNext(std::uint64_t machineCycles) {
  std::uint8_t& scon = memory_.SfrAt(sfr::kScon);
  // Checked before the lock is taken, so a byte stays queued while RI is set or REN is clear.
  if ((scon & sfr::scon::kRen) == 0 || (scon & sfr::scon::kRi) != 0) return;
  const std::scoped_lock lock(lineMutex_);
  if (line_.empty()) return;
  received_ = line_.front();
  line_.pop_front();
  lineWaiting_.store(!line_.empty(), std::memory_order_release);
  nextArrival_ = machineCycles + kByteCycles;
  scon |= sfr::scon::kRi;
}

}  // namespace vardek::sim
