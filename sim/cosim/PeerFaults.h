#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace vardek::sim {

enum class PeerFaultKind : std::uint8_t {
  Slow,     // waits `delayMs`, then repeats its previous answer without acting on the line
  Empty,    // answers an empty line without acting on the line
  Short,    // acts, but leaves out the trailing words that did not change since its last answer
  Silence,  // reads the line and never answers it
  Drop,     // closes the connection instead of answering
  Long,     // acts, then pads its answer with words the link never declared to `bytes` bytes
};

std::string_view ToString(PeerFaultKind kind);
std::optional<PeerFaultKind> PeerFaultKindFromString(std::string_view name);

struct PeerFault {
  static constexpr unsigned kAllFollowing = std::numeric_limits<unsigned>::max();

  PeerFaultKind kind = PeerFaultKind::Slow;
  unsigned answers = 1;           // how many answers it shapes
  unsigned afterLines = 0;        // value lines answered normally before it starts
  unsigned delayMs = 0;           // Slow: the pause before each answer
  std::size_t bytes = 16u << 20;  // Long: the length of each answer line

  static PeerFault Of(PeerFaultKind kind, unsigned answers = 1) {
    PeerFault fault;
    fault.kind = kind;
    fault.answers = answers;
    return fault;
  }
  PeerFault After(unsigned lines) const {
    PeerFault fault = *this;
    fault.afterLines = lines;
    return fault;
  }
  PeerFault Delayed(unsigned milliseconds) const {
    PeerFault fault = *this;
    fault.delayMs = milliseconds;
    return fault;
  }
};

// Faults in the order added; each waits for its value line, then shapes its answers.
class PeerFaultPlan {
 public:
  void Add(const PeerFault& fault) { faults_.push_back(fault); }
  void Clear() { faults_.clear(); }
  // The fault for the answer to value line number `line` (counted from 0), consuming one of its
  // answers.
  std::optional<PeerFault> TakeFor(std::uint64_t line);

 private:
  std::vector<PeerFault> faults_;
};

}  // namespace vardek::sim
