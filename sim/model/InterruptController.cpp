/*
 * Decides which interrupt vector, if any, the core calls after an instruction. Requests gathers
 * the pending flags from TCON and SCON into one byte in polling order. PollSources masks that byte
 * with IE, picks a source by IP priority and by what is already in service, and clears the flag
 * the hardware would clear. ReturnFromInterrupt ends one level, and ExternalInputsChanged keeps
 * IE0 and IE1 in step with the INT pins in P3.
 */
#include "sim/model/InterruptController.h"

#include <array>
#include <bit>

namespace vardek::sim {
namespace {

constexpr std::uint8_t kLowLevel = 0x01;
constexpr std::uint8_t kHighLevel = 0x02;

// Sources in their fixed polling order; the bit of each in IE, IP and requests() is 1 << index.
constexpr std::array<std::uint16_t, 5> kVectors{0x0003, 0x000B, 0x0013, 0x001B, 0x0023};

struct ExternalInput {
  std::uint8_t pin;
  std::uint8_t edgeTriggered;
  std::uint8_t flag;
};
constexpr std::array<ExternalInput, 2> kExternalInputs{{
    {sfr::p3::kInt0, sfr::tcon::kIt0, sfr::tcon::kIe0},
    {sfr::p3::kInt1, sfr::tcon::kIt1, sfr::tcon::kIe1},
}};

}  // namespace

void InterruptController::Reset() {
  inService_ = 0;
  deferred_ = false;
}

std::uint8_t InterruptController::Requests() const {
  const std::uint8_t tcon = memory_.SfrAt(sfr::kTcon);
  const std::uint8_t scon = memory_.SfrAt(sfr::kScon);
  std::uint8_t pending = 0;
  if (tcon & sfr::tcon::kIe0) pending |= 0x01;
  if (tcon & sfr::tcon::kTf0) pending |= 0x02;
  if (tcon & sfr::tcon::kIe1) pending |= 0x04;
  if (tcon & sfr::tcon::kTf1) pending |= 0x08;
  // Either RI or TI raises the single serial request.
  if (scon & (sfr::scon::kRi | sfr::scon::kTi)) pending |= 0x10;
  return pending;
}

std::uint16_t InterruptController::PollSources(std::uint8_t enable) {
  const auto pending = static_cast<std::uint8_t>(Requests() & enable & sfr::ie::kSources);
  // A running high-priority handler blocks every source.
  if (pending == 0 || (inService_ & kHighLevel)) return kNone;
  const auto highPending = static_cast<std::uint8_t>(pending & memory_.SfrAt(sfr::kIp));
  std::uint8_t chosen = 0;
  std::uint8_t level = 0;
  if (highPending) {
    chosen = highPending;
    level = kHighLevel;
  } else if (!(inService_ & kLowLevel)) {
    chosen = pending;
    level = kLowLevel;
  } else {
    return kNone;
  }
  // The lowest set bit wins, so index order breaks ties: TF0 and TF1 both pending at high priority
  // give 0x0A, which picks source 1 and vector 0x000B.
  const int source = std::countr_zero(chosen);
  std::uint8_t& tcon = memory_.SfrAt(sfr::kTcon);
  switch (source) {
    case 1: tcon &= static_cast<std::uint8_t>(~sfr::tcon::kTf0); break;
    case 3: tcon &= static_cast<std::uint8_t>(~sfr::tcon::kTf1); break;
    case 0:
    case 2: {
      const ExternalInput& input = kExternalInputs[static_cast<std::size_t>(source / 2)];
      // Level-triggered IE flags stay set here; ExternalInputsChanged makes them follow the pin.
      if (tcon & input.edgeTriggered) tcon &= static_cast<std::uint8_t>(~input.flag);
      break;
    }
    default: break;  // RI and TI stay for the handler to clear
  }
  inService_ |= level;
  return kVectors[static_cast<std::size_t>(source)];
}

void InterruptController::ReturnFromInterrupt() {
  if (inService_ & kHighLevel) {
    inService_ &= static_cast<std::uint8_t>(~kHighLevel);
  } else {
    inService_ &= static_cast<std::uint8_t>(~kLowLevel);
  }
  // Makes the next Poll return kNone, so one instruction runs after RETI.
  deferred_ = true;
}

void InterruptController::ExternalInputsChanged(std::uint8_t oldP3) {
  std::uint8_t& tcon = memory_.SfrAt(sfr::kTcon);
  const std::uint8_t p3 = memory_.SfrAt(sfr::kP3);
  for (const auto& input : kExternalInputs) {
    const bool low = !(p3 & input.pin);
    if (tcon & input.edgeTriggered) {
      // Edge mode sets the flag only on a high-to-low change against oldP3 and never clears it
      // here.
      if (low && (oldP3 & input.pin)) tcon |= input.flag;
    } else if (low) {
      tcon |= input.flag;
    } else {
      tcon &= static_cast<std::uint8_t>(~input.flag);
    }
  }
}

}  // namespace vardek::sim
