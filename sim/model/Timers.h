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
  void controlChanged();
  // P3 was written: counters count falling edges of T0 and T1.
  void portChanged(std::uint8_t oldP3, std::uint8_t newP3);

  void tick(unsigned machineCycles) {
    if (active_ && machineCycles != 0) count(Source::Cycles, machineCycles);
  }

 private:
  struct Timer {
    std::uint8_t low;
    std::uint8_t high;
    std::uint8_t overflowFlag;
  };
  enum class Source { Cycles, Edges };

  void count(Source source, unsigned events);
  void countTimer(const Timer& timer, unsigned mode, unsigned events);
  bool timerRuns(int index, Source source) const;
  unsigned mode(int index) const;
  void countEightBit(std::uint8_t address, std::uint8_t overflowFlag, unsigned events);

  Memories& memory_;
  bool active_ = false;
};

}  // namespace vardek::sim
