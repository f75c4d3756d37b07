/*
 * Advances timers 0 and 1 in SFR storage. Tick counts machine cycles and PortChanged counts
 * falling edges of T0 and T1. Both reach CountTimer or CountEightBit only when TimerRuns accepts
 * the timer's C/T, TR and GATE settings. ControlChanged caches in active_ whether cycles can count
 * anything; Tick does nothing while that is false, so TCON and TMOD writes must be followed by
 * ControlChanged. Overflows set TF0 or TF1 in TCON.
 */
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

// Timer 0 owns TMOD's low nibble and timer 1 its high nibble, and M1 M0 are the nibble's low two
// bits. With TMOD 0x21, timer 0 is in mode 1 and timer 1 is in mode 2.
unsigned Timers::Mode(int index) const { return (memory_.SfrAt(sfr::kTmod) >> (4 * index)) & 0x03; }

void Timers::ControlChanged() {
  const std::uint8_t tcon = memory_.SfrAt(sfr::kTcon);
  // With timer 0 in mode 3, timer 1 counts cycles even while both TR bits are clear, so Tick must
  // still count.
  active_ = (tcon & (sfr::tcon::kTr0 | sfr::tcon::kTr1)) != 0 || Mode(0) == kModeSplit;
}

void Timers::PortChanged(std::uint8_t oldP3, std::uint8_t newP3) {
  // A bit that was 1 and is now 0 fell: old 0x30 and new 0x10 give 0x20.
  const auto fell = static_cast<std::uint8_t>(oldP3 & ~newP3);
  if (fell & sfr::p3::kT0 && TimerRuns(0, Source::Edges))
    CountTimer({sfr::kTl0, sfr::kTh0, sfr::tcon::kTf0}, Mode(0), 1);
  if (fell & sfr::p3::kT1 && TimerRuns(1, Source::Edges))
    CountTimer({sfr::kTl1, sfr::kTh1, sfr::tcon::kTf1}, Mode(1), 1);
}

void Timers::Count(Source source, unsigned events) {
  const std::uint8_t tcon = memory_.SfrAt(sfr::kTcon);
  if (Mode(0) == kModeSplit) {
    // TL0 keeps timer 0's controls; TH0 counts cycles under TR1 and owns TF1. Timer 1 runs free
    // without a flag (its overflow would only clock the serial port) unless in mode 3 itself.
    if (TimerRuns(0, source)) CountEightBit(sfr::kTl0, sfr::tcon::kTf0, events);
    if (source == Source::Cycles && (tcon & sfr::tcon::kTr1))
      CountEightBit(sfr::kTh0, sfr::tcon::kTf1, events);
    // kCounter shifted into the high nibble is timer 1's C/T bit. The zero overflow flag below
    // makes its overflows set nothing in TCON.
    const bool timer1CountsCycles = (memory_.SfrAt(sfr::kTmod) & (kCounter << 4)) == 0;
    if (source == Source::Cycles && timer1CountsCycles)
      CountTimer({sfr::kTl1, sfr::kTh1, 0}, Mode(1), events);
    return;
  }
  if (TimerRuns(0, source)) CountTimer({sfr::kTl0, sfr::kTh0, sfr::tcon::kTf0}, Mode(0), events);
  if (TimerRuns(1, source)) CountTimer({sfr::kTl1, sfr::kTh1, sfr::tcon::kTf1}, Mode(1), events);
}

bool Timers::TimerRuns(int index, Source source) const {
  const std::uint8_t control = (memory_.SfrAt(sfr::kTmod) >> (4 * index)) & 0x0F;
  const bool countsEdges = (control & kCounter) != 0;
  // Cycles count only timers with C/T clear, and edges count only timers with C/T set.
  if (countsEdges != (source == Source::Edges)) return false;
  const std::uint8_t tcon = memory_.SfrAt(sfr::kTcon);
  const std::uint8_t run = index == 0 ? sfr::tcon::kTr0 : sfr::tcon::kTr1;
  if (!(tcon & run)) return false;
  if (!(control & kGate)) return true;
  const std::uint8_t pin = index == 0 ? sfr::p3::kInt0 : sfr::p3::kInt1;
  // With GATE set, the timer counts only while its INT pin bit in P3 reads 1.
  return (memory_.SfrAt(sfr::kP3) & pin) != 0;
}

void Timers::CountTimer(const Timer& timer, unsigned timerMode, unsigned events) {
  std::uint8_t& low = memory_.SfrAt(timer.low);
  std::uint8_t& high = memory_.SfrAt(timer.high);
  std::uint8_t& tcon = memory_.SfrAt(sfr::kTcon);
  switch (timerMode) {
    case kMode13Bit:
      for (unsigned i = 0; i < events; ++i) {
        // Mode 0 keeps five bits in TL, and its top three bits are cleared by the first event.
        // TH=0xFF with TL=0x1F plus one event gives TL 0, TH 0 and the flag set.
        low = static_cast<std::uint8_t>((low + 1) & 0x1F);
        if (low == 0 && ++high == 0) tcon |= timer.overflowFlag;
      }
      break;
    case kMode16Bit: {
      // All events are added at once. 0xFFF0 plus 0x20 gives 0x10010, which sets the flag and
      // leaves TH:TL at 0x0010. A single flag is raised however many wraps occurred.
      const unsigned value = (static_cast<unsigned>(high) << 8 | low) + events;
      if (value > 0xFFFF) tcon |= timer.overflowFlag;
      low = static_cast<std::uint8_t>(value);
      high = static_cast<std::uint8_t>(value >> 8);
      break;
    }
    case kModeAutoReload:
      for (unsigned i = 0; i < events; ++i) {
        // Each event is counted separately, because every wrap of TL reloads it from TH, which a
        // single addition would miss.
        if (++low == 0) {
          low = high;
          tcon |= timer.overflowFlag;
        }
      }
      break;
    default: break;  // timer 1 in mode 3 holds its count
  }
}

void Timers::CountEightBit(std::uint8_t address, std::uint8_t overflowFlag, unsigned events) {
  std::uint8_t& value = memory_.SfrAt(address);
  // TL0 0xF0 plus 0x20 events sets the flag and leaves 0x10.
  const unsigned sum = value + events;
  if (sum > 0xFF) memory_.SfrAt(sfr::kTcon) |= overflowFlag;
  value = static_cast<std::uint8_t>(sum);
}

}  // namespace vardek::sim
