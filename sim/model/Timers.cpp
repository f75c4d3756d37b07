#include "sim/model/Timers.h"

#include "sim/model/Sfr.h"

namespace vardek::sim {
namespace {

constexpr unsigned kMode13Bit = 0;
constexpr unsigned kMode16Bit = 1;
constexpr unsigned kModeAutoReload = 2;
constexpr unsigned kModeSplit = 3;

// TMOD nibble of one timer: GATE, C/T, M1, M0.
constexpr std::uint8_t kGate = 0x08;
constexpr std::uint8_t kCounter = 0x04;

}  // namespace

unsigned Timers::mode(int index) const { return (memory_.sfrAt(sfr::kTmod) >> (4 * index)) & 0x03; }

void Timers::controlChanged() {
  const std::uint8_t tcon = memory_.sfrAt(sfr::kTcon);
  active_ = (tcon & (sfr::tcon::kTr0 | sfr::tcon::kTr1)) != 0 || mode(0) == kModeSplit;
}

void Timers::portChanged(std::uint8_t oldP3, std::uint8_t newP3) {
  const auto fell = static_cast<std::uint8_t>(oldP3 & ~newP3);
  if (fell & sfr::p3::kT0 && timerRuns(0, Source::Edges))
    countTimer({sfr::kTl0, sfr::kTh0, sfr::tcon::kTf0}, mode(0), 1);
  if (fell & sfr::p3::kT1 && timerRuns(1, Source::Edges))
    countTimer({sfr::kTl1, sfr::kTh1, sfr::tcon::kTf1}, mode(1), 1);
}

void Timers::count(Source source, unsigned events) {
  const std::uint8_t tcon = memory_.sfrAt(sfr::kTcon);
  if (mode(0) == kModeSplit) {
    // TL0 keeps timer 0's controls; TH0 counts cycles under TR1 and owns TF1. Timer 1 runs free
    // without a flag (its overflow would only clock the serial port) unless in mode 3 itself.
    if (timerRuns(0, source)) countEightBit(sfr::kTl0, sfr::tcon::kTf0, events);
    if (source == Source::Cycles && (tcon & sfr::tcon::kTr1))
      countEightBit(sfr::kTh0, sfr::tcon::kTf1, events);
    const bool timer1CountsCycles = (memory_.sfrAt(sfr::kTmod) & (kCounter << 4)) == 0;
    if (source == Source::Cycles && timer1CountsCycles)
      countTimer({sfr::kTl1, sfr::kTh1, 0}, mode(1), events);
    return;
  }
  if (timerRuns(0, source)) countTimer({sfr::kTl0, sfr::kTh0, sfr::tcon::kTf0}, mode(0), events);
  if (timerRuns(1, source)) countTimer({sfr::kTl1, sfr::kTh1, sfr::tcon::kTf1}, mode(1), events);
}

bool Timers::timerRuns(int index, Source source) const {
  const std::uint8_t control = (memory_.sfrAt(sfr::kTmod) >> (4 * index)) & 0x0F;
  const bool countsEdges = (control & kCounter) != 0;
  if (countsEdges != (source == Source::Edges)) return false;
  const std::uint8_t tcon = memory_.sfrAt(sfr::kTcon);
  const std::uint8_t run = index == 0 ? sfr::tcon::kTr0 : sfr::tcon::kTr1;
  if (!(tcon & run)) return false;
  if (!(control & kGate)) return true;
  const std::uint8_t pin = index == 0 ? sfr::p3::kInt0 : sfr::p3::kInt1;
  return (memory_.sfrAt(sfr::kP3) & pin) != 0;
}

void Timers::countTimer(const Timer& timer, unsigned timerMode, unsigned events) {
  std::uint8_t& low = memory_.sfrAt(timer.low);
  std::uint8_t& high = memory_.sfrAt(timer.high);
  std::uint8_t& tcon = memory_.sfrAt(sfr::kTcon);
  switch (timerMode) {
    case kMode13Bit:
      for (unsigned i = 0; i < events; ++i) {
        low = static_cast<std::uint8_t>((low + 1) & 0x1F);
        if (low == 0 && ++high == 0) tcon |= timer.overflowFlag;
      }
      break;
    case kMode16Bit: {
      const unsigned value = (static_cast<unsigned>(high) << 8 | low) + events;
      if (value > 0xFFFF) tcon |= timer.overflowFlag;
      low = static_cast<std::uint8_t>(value);
      high = static_cast<std::uint8_t>(value >> 8);
      break;
    }
    case kModeAutoReload:
      for (unsigned i = 0; i < events; ++i) {
        if (++low == 0) {
          low = high;
          tcon |= timer.overflowFlag;
        }
      }
      break;
    default: break;  // timer 1 in mode 3 holds its count
  }
}

void Timers::countEightBit(std::uint8_t address, std::uint8_t overflowFlag, unsigned events) {
  std::uint8_t& value = memory_.sfrAt(address);
  const unsigned sum = value + events;
  if (sum > 0xFF) memory_.sfrAt(sfr::kTcon) |= overflowFlag;
  value = static_cast<std::uint8_t>(sum);
}

}  // namespace vardek::sim
