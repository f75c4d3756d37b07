/*
 * Converts fault kinds to and from their command-line names through one table. TakeFor hands out
 * planned faults by value line: it picks the first fault, in added order, whose afterLines the
 * line has reached. It then counts that fault's answers down and removes it at zero.
 */
#include "sim/cosim/PeerFaults.h"

#include <array>
#include <utility>

namespace vardek::sim {
namespace {

constexpr std::array<std::pair<PeerFaultKind, std::string_view>, 6> kNames{{
    {PeerFaultKind::Slow, "slow"},
    {PeerFaultKind::Empty, "empty"},
    {PeerFaultKind::Short, "short"},
    {PeerFaultKind::Silence, "silence"},
    {PeerFaultKind::Drop, "drop"},
    {PeerFaultKind::Long, "long"},
}};

}  // namespace

std::string_view ToString(PeerFaultKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  return "?";
}

std::optional<PeerFaultKind> PeerFaultKindFromString(std::string_view name) {
  for (const auto& [k, text] : kNames) {
    if (text == name) return k;
  }
  return std::nullopt;
}

std::optional<PeerFault> PeerFaultPlan::TakeFor(std::uint64_t line) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (line < it->afterLines) continue;
    const PeerFault fault = *it;
    if (it->answers != PeerFault::kAllFollowing && --it->answers == 0) faults_.erase(it);
    return fault;
  }
  return std::nullopt;
}

}  // namespace vardek::sim
