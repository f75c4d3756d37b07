#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/emu/Frames.h"

namespace vardek::sim {

enum class FaultKind : std::uint8_t {
  BadCrc,           // the whole answer, its CRC wrong
  MissingStart,     // the 8-byte head only, its first byte not 0xFE
  OversizedLength,  // the 8-byte head only, data length 513
  NotDone,          // status B 0xAA, no data; the command is not carried out
  CircuitFailure,   // status A 1, no data; the command is not carried out
  Truncated,        // the answer stops after `truncateAfter` bytes
  Silence,          // no answer at all
  HangUp,           // the emulator goes away: pty master and the held slave closed
  DamagedStart,     // the whole answer, its first byte not 0xFE (line noise on the start)
  DamagedLength,    // the whole answer, its length field damaged to 513
};

std::string_view ToString(FaultKind kind);
std::optional<FaultKind> FaultKindFromString(std::string_view name);

struct Fault {
  static constexpr unsigned kAllFollowing = std::numeric_limits<unsigned>::max();

  FaultKind kind = FaultKind::BadCrc;
  unsigned answers = 1;                 // how many of the next matching answers; kAllFollowing
  std::optional<std::uint8_t> command;  // only answers to this command code
  std::size_t truncateAfter = 5;        // Truncated: bytes that still go out

  static Fault Of(FaultKind kind, unsigned answers = 1) {
    Fault fault;
    fault.kind = kind;
    fault.answers = answers;
    return fault;
  }
  Fault OnlyFor(std::uint8_t code) const {
    Fault fault = *this;
    fault.command = code;
    return fault;
  }
  Fault StoppingAfter(std::size_t bytes) const {
    Fault fault = *this;
    fault.truncateAfter = bytes;
    return fault;
  }

  bool Matches(std::uint8_t code) const { return !command || *command == code; }
  // The transport faults damage the answer of a command that was carried out; the others
  // answer in place of carrying it out.
  bool CommandIsCarriedOut() const;
};

// Faults waiting for answers, used in the order they were added.
class FaultPlan {
 public:
  void Add(const Fault& fault);
  void Clear() { faults_.clear(); }
  bool empty() const { return faults_.empty(); }
  // The fault for the next answer to `command`, consuming one of its answers.
  std::optional<Fault> TakeFor(std::uint8_t command);

 private:
  std::vector<Fault> faults_;
};

// The answer a fault turns `answer` into: the bytes that go out on the line (possibly none).
std::vector<std::uint8_t> FaultyAnswerBytes(const Fault& fault, Answer answer);

}  // namespace vardek::sim
