/*
 * Serves the host's breakpoint requests by editing the enabled and disabled marks in code
 * attribute words. ServeBpInfo handles codes 5 and 6 over the whole host list, and every other
 * code on the single word at the given address. ServeBreakFunc keeps one word's marks in step with
 * one record. A null address or a missing word gives an empty result.
 */
#include "host/BreakpointMarks.h"

#include "host/Breakpoints.h"
#include "host/MemoryCache.h"

namespace vardek {
namespace {

constexpr std::uint16_t kMarkEnabled = kAttrEnabledBp;
constexpr std::uint16_t kMarkDisabled = kAttrDisabledBp;
// What codes 1 and 7 report of a word.
constexpr std::uint32_t kMarksReported = kAttrEnabledBp | kAttrReported | kAttrDisabledBp;

// A null address pointer gives null without calling AttributeWord.
std::uint16_t* WordAt(const std::uint32_t* address) {
  return address != nullptr ? AttributeWord(*address) : nullptr;
}

// Clearing happens before setting, so a bit named in both ends up set.
void Mark(std::uint16_t& word, std::uint16_t set, std::uint16_t clear) {
  word = static_cast<std::uint16_t>((word & ~clear) | set);
}

void MarkEnabled(std::uint16_t& word) { Mark(word, kMarkEnabled, kMarkDisabled); }
void MarkDisabled(std::uint16_t& word) { Mark(word, kMarkDisabled, kMarkEnabled); }
void ClearMarks(std::uint16_t& word) { Mark(word, 0, kMarkEnabled | kMarkDisabled); }

// Code 5: every enabled execution breakpoint shows as disabled; their number.
std::uint32_t DisableAllMarks() {
  // Counts every enabled execution record, even one whose word is missing or not marked enabled.
  std::uint32_t count = 0;
  ForEachHostBreakpoint([&](const HostBreakpoint& record) {
    if (!IsEnabledExecution(record)) return;
    ++count;
    std::uint16_t* word = AttributeWord(record.address);
    if (word != nullptr && (*word & kMarkEnabled) != 0) MarkDisabled(*word);
  });
  return count;
}

// Code 6: the marks of every execution breakpoint, enabled or not, go; their number.
std::uint32_t ClearAllMarks() {
  std::uint32_t count = 0;
  ForEachHostBreakpoint([&](const HostBreakpoint& record) {
    if (KindOf(record) != VARDEK_BP_EXECUTION) return;
    ++count;
    if (std::uint16_t* word = AttributeWord(record.address)) ClearMarks(*word);
  });
  return count;
}

// Codes 8 and 9 swap the mark only when the opposite mark is present. Code 11 marks enabled
// regardless of the word's state. Unknown codes change nothing and return 0.
std::uint32_t ChangeMarks(std::uint32_t code, std::uint16_t& word) {
  switch (code) {
    case 1:
    case 7: return word & kMarksReported;
    case 8:
      if ((word & kMarkDisabled) != 0) MarkEnabled(word);
      return 0;
    case 9:
      if ((word & kMarkEnabled) != 0) MarkDisabled(word);
      return 0;
    case 10: ClearMarks(word); return 0;
    case 11: MarkEnabled(word); return 0;
    default: return 0;
  }
}

}  // namespace

std::optional<std::uint32_t> ServeBpInfo(std::uint32_t code, const std::uint32_t* address) {
  if (code == 5) return DisableAllMarks();
  if (code == 6) return ClearAllMarks();
  std::uint16_t* word = WordAt(address);
  if (word == nullptr) return std::nullopt;
  return ChangeMarks(code, *word);
}

std::optional<HostBreakpoint*> ServeBreakFunc(std::uint32_t code, const std::uint32_t* address,
                                              HostBreakpoint* record) {
  // Code 5 ignores the address and checks only the record.
  if (code == 5) {
    // A new breakpoint: access breakpoints cannot be offered.
    if (record == nullptr || KindOf(*record) == VARDEK_BP_ACCESS) return std::nullopt;
    return record;
  }
  std::uint16_t* word = WordAt(address);
  if (word == nullptr) return std::nullopt;
  switch (code) {
    case 1:
    case 4:
      // Codes 1 and 4 copy the record's enabled state onto the word, so they need a record.
      if (record == nullptr) return std::nullopt;
      if (IsEnabled(*record))
        MarkEnabled(*word);
      else
        MarkDisabled(*word);
      return record;
    case 2: ClearMarks(*word); return record;
    default: return record;
  }
}

}  // namespace vardek
