/*
 * Names fault kinds for text use and keeps a queue of injected faults, matched to answers in the
 * order added. It also rewrites an answer into the bytes each fault sends. FaultPlan::TakeFor
 * hands out one use of the first fault whose command filter matches. FaultyAnswerBytes then turns
 * the executed or blank answer into what goes on the line.
 */
#include "sim/emu/Faults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vardek::sim {
namespace {

// One table serves both directions; a kind missing here prints as "unknown" and cannot be parsed.
constexpr std::array kFaultNames{
    std::pair{FaultKind::BadCrc, std::string_view{"bad-crc"}},
    std::pair{FaultKind::MissingStart, std::string_view{"missing-start"}},
    std::pair{FaultKind::OversizedLength, std::string_view{"oversized-length"}},
    std::pair{FaultKind::NotDone, std::string_view{"not-done"}},
    std::pair{FaultKind::CircuitFailure, std::string_view{"circuit-failure"}},
    std::pair{FaultKind::Truncated, std::string_view{"truncated"}},
    std::pair{FaultKind::Silence, std::string_view{"silence"}},
    std::pair{FaultKind::HangUp, std::string_view{"hang-up"}},
    std::pair{FaultKind::DamagedStart, std::string_view{"damaged-start"}},
    std::pair{FaultKind::DamagedLength, std::string_view{"damaged-length"}},
};

// One above the largest answer data length: 512 + 1 = 513.
constexpr std::uint16_t kOversizedLength = frame::kMaxAnswerData + 1;

std::vector<std::uint8_t> HeadOnly(std::vector<std::uint8_t> bytes) {
  bytes.resize(frame::kHeadSize);
  return bytes;
}

}  // namespace

std::string_view ToString(FaultKind kind) {
  const auto* entry =
      std::ranges::find(kFaultNames, kind, &std::pair<FaultKind, std::string_view>::first);
  return entry == kFaultNames.end() ? "unknown" : entry->second;
}

std::optional<FaultKind> FaultKindFromString(std::string_view name) {
  const auto* entry =
      std::ranges::find(kFaultNames, name, &std::pair<FaultKind, std::string_view>::second);
  if (entry == kFaultNames.end()) return std::nullopt;
  return entry->first;
}

bool Fault::CommandIsCarriedOut() const {
  return kind != FaultKind::NotDone && kind != FaultKind::CircuitFailure &&
         kind != FaultKind::HangUp;
}

void FaultPlan::Add(const Fault& fault) {
  // A fault with zero answers could never be used, so it is not queued.
  if (fault.answers > 0) faults_.push_back(fault);
}

std::optional<Fault> FaultPlan::TakeFor(std::uint8_t command) {
  const auto found = std::ranges::find_if(
      faults_, [command](const Fault& fault) { return fault.Matches(command); });
  if (found == faults_.end()) return std::nullopt;
  const Fault fault = *found;
  // The copy is made before the count drops, and kAllFollowing is never counted down, so such a
  // fault stays until Clear. A fault added with answers 2 is returned twice, then erased.
  if (found->answers != Fault::kAllFollowing && --found->answers == 0) faults_.erase(found);
  return fault;
}

std::vector<std::uint8_t> FaultyAnswerBytes(const Fault& fault, Answer answer) {
  switch (fault.kind) {
    case FaultKind::BadCrc: {
      auto bytes = EncodeAnswer(answer);
      // Flips both CRC bytes, the last two of the frame.
      bytes[bytes.size() - 1] ^= 0xFF;
      bytes[bytes.size() - 2] ^= 0xFF;
      return bytes;
    }
    case FaultKind::MissingStart: {
      auto bytes = HeadOnly(EncodeAnswer(answer));
      bytes[0] = 0x00;
      return bytes;
    }
    case FaultKind::OversizedLength: {
      auto bytes = HeadOnly(EncodeAnswer(answer));
      // Bytes 6 and 7 of the head are the big-endian data length.
      bytes[6] = static_cast<std::uint8_t>(kOversizedLength >> 8);
      bytes[7] = static_cast<std::uint8_t>(kOversizedLength);
      return bytes;
    }
    case FaultKind::NotDone:
      answer.data.clear();
      answer.statusB = frame::kStatusNotDone;
      return EncodeAnswer(answer);
    case FaultKind::CircuitFailure:
      answer.data.clear();
      answer.statusA = frame::kStatusCircuitFailure;
      return EncodeAnswer(answer);
    case FaultKind::Truncated: {
      auto bytes = EncodeAnswer(answer);
      // Always at least one byte short of the whole frame: a 12-byte answer sends 5 bytes with
      // truncateAfter 5, and 11 with truncateAfter 20.
      bytes.resize(std::min(fault.truncateAfter, bytes.size() - 1));
      return bytes;
    }
    case FaultKind::DamagedStart: {
      auto bytes = EncodeAnswer(answer);
      bytes[0] = 0x00;
      return bytes;
    }
    case FaultKind::DamagedLength: {
      auto bytes = EncodeAnswer(answer);
      bytes[6] = static_cast<std::uint8_t>(kOversizedLength >> 8);
      bytes[7] = static_cast<std::uint8_t>(kOversizedLength);
      return bytes;
    }
    case FaultKind::Silence:
    // No bytes go out; for a hang-up, Handle also ends the serving loop.
    case FaultKind::HangUp: return {};
  }
  // Reached only for a value outside the enumerators.
  return {};
}

}  // namespace vardek::sim
