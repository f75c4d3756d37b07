#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "sim/model/Memories.h"

namespace vardek::sim {

// The serial port. Transmit: a byte written to SBUF goes out at once into a buffer the host side
// reads, and TI is set. Receive: bytes fed from the host side wait on the line; while REN is set
// and RI is clear, the next one moves into the receive register and RI rises, one byte time after
// the one before, so that a program may clear RI before it reads SBUF.
class SerialPort {
 public:
  // Bytes that may wait on the line; more are lost, as a receiver that is not read overruns.
  static constexpr std::size_t kLineLimit = 4096;
  // Ten bit times at 115200 bit/s on an 11.0592 MHz part.
  static constexpr std::uint64_t kByteCycles = 80;

  explicit SerialPort(Memories& memory) : memory_(memory) {}

  void Reset() {
    received_ = 0;
    nextArrival_ = 0;
  }
  void Transmit(std::uint8_t byte);
  std::uint8_t ReceiveRegister() const { return received_; }
  // After each instruction, on the core's thread, with the machine cycles since reset: one flag
  // test unless a byte waits.
  void PollReceiver(std::uint64_t machineCycles) {
    if (lineWaiting_.load(std::memory_order_acquire) && machineCycles >= nextArrival_)
      ReceiveNext(machineCycles);
  }

  // Safe from any thread, also while the core runs.
  std::string TakeOutput();
  std::string Output() const;
  // Puts bytes on the receive line; returns how many fitted under kLineLimit.
  std::size_t FeedInput(std::string_view bytes);
  // Called when output starts waiting in an empty buffer, and at once when some waits already;
  // under the port's lock: keep it short and do not call back into the port. Empty to remove.
  void SetOutputListener(std::function<void()> listener);

 private:
  void ReceiveNext(std::uint64_t machineCycles);

  Memories& memory_;
  std::uint8_t received_ = 0;
  std::uint64_t nextArrival_ = 0;  // core's thread only
  mutable std::mutex
      outputMutex_;  // taken only by SBUF writes and the readers, never per instruction
  std::string transmitted_;
  std::function<void()> outputListener_;
  std::mutex lineMutex_;  // the receive line; taken only when a byte waits
  std::deque<std::uint8_t> line_;
  std::atomic<bool> lineWaiting_{false};
};

}  // namespace vardek::sim
