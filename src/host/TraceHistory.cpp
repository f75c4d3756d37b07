/*
 * Serves the host's history requests from a fixed array of 256 code addresses whose valid length
 * is HostState().historyCount. Code 3 copies a fixed sample in when that count is zero, code 1
 * returns one entry tagged as a code address, and code 0 steps an index forward or back. Whatever
 * zeroes the count makes the next fill copy the sample again.
 */
#include "host/TraceHistory.h"

#include <array>

#include "host/DriverState.h"

namespace vardek {
namespace {

constexpr std::size_t kHistorySize = 256;
constexpr std::uint32_t kCodeTag = 0xFF000000;

std::array<std::uint32_t, kHistorySize>& History() {
  static std::array<std::uint32_t, kHistorySize> entries{};
  return entries;
}

// Forward moves index up by one while it is below count; back moves it down while above 0. For
// example, with count 10, index 9 forward gives 10 and index 10 gives 0. An empty history always
// gives 0.
std::uint32_t MoveThroughHistory(std::int32_t index, std::int32_t direction) {
  const std::int32_t count = HostState().historyCount.load();
  if (count == 0) return 0;
  if (direction != 0) return index < count ? static_cast<std::uint32_t>(index + 1) : 0;
  return index > 0 ? static_cast<std::uint32_t>(index - 1) : 0;
}

}  // namespace

std::int32_t FillHistory() {
  HostStateRecord& s = HostState();
  if (const std::int32_t count = s.historyCount.load(); count != 0) return count;
  static constexpr std::array<std::uint32_t, 11> kSample = {
      0x0000, 0x0047, 0x0049, 0x004B, 0x004C, 0x0050, 0x0050, 0x0050, 0x0050, 0x0050, 0x0050};
  std::copy(kSample.begin(), kSample.end(), History().begin());
  s.historyCount = 10;
  return 10;
}

std::uint32_t ServeHistoryRequest(std::uint32_t code, std::int32_t index, std::int32_t direction) {
  switch (code) {
    case 0: return MoveThroughHistory(index, direction);
    case 1:
      // Only the bounds of the array are checked, not the count of valid entries.
      if (index < 0 || index >= static_cast<std::int32_t>(kHistorySize)) return 0;
      return History()[static_cast<std::size_t>(index)] | kCodeTag;
    case 3: return static_cast<std::uint32_t>(FillHistory());
    default: return 0;
  }
}

}  // namespace vardek
