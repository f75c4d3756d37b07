#pragma once

#include <cstdint>

#include "sim/model/Memories.h"

namespace vardek::sim {

// Timers 0 and 1, modes 0 to 3, counting machine cycles (C/T = 0) or falling edges of the T0/T1
// port latches (C/T = 1), gated by INT0/INT1 when GATE is set. They work on TCON, TMOD, TL0/TH0 and
// TL1/TH1 in SFR storage and raise TF0/TF1 there.
class Timers {
 public:
  explicit Timers(Memories& memory) : memory_(memory) {}

  // TCON or TMOD was written: whether anything can count may have changed.
  void ControlChanged();
  // P3 was written: counters count falling edges of T0 and T1.
  void PortChanged(std::uint8_t oldP3, std::uint8_t newP3);

  void Tick(unsigned machineCycles) {
    if (active_ && machineCycles != 0) Count(Source::Cycles, machineCycles);
  }

 private:
  struct Timer {
    std::uint8_t low;
    std::uint8_t high;
    std::uint8_t overflowFlag;
  };
  enum class Source { Cycles, Edges };

  void Count(Source source, unsigned events);
  void CountTimer(const Timer& timer, unsigned mode, unsigned events);
  bool TimerRuns(int index, Source source) const;
  unsigned Mode(int index) const;
  void CountEightBit(std::uint8_t address, std::uint8_t overflowFlag, unsigned events);

  Memories& memory_;
  bool active_ = false;
};

}  // namespace vardek::sim
