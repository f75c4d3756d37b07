/*
 * Keeps the debugger's breakpoints as a vector of entries, each owning a host breakpoint record,
 * and after every add or remove rebuilds the linked chain of those records in the head variable
 * the driver reads. While the list is live, changes are also reported to the driver through the
 * break function, which may refuse a new breakpoint; otherwise the list changes alone and SetLive
 * marks every record later. Pass counting is split between the record's count, which the driver
 * decrements, and the entry's ignore count, which the debugger keeps for conditional breakpoints.
 */
#include "debug/BreakpointList.h"

#include <algorithm>
#include <cstdio>

namespace vardek::debug {
namespace {

// AG_BreakFunc codes as the host uses them.
constexpr std::uint32_t kMark = 1;    // set the enabled or disabled mark as the record says
constexpr std::uint32_t kUnmark = 2;  // clear both marks
constexpr std::uint32_t kAccept = 5;  // may this breakpoint be set?

bool Enabled(const HostBreakpoint& record) { return (record.flags & VARDEK_BP_ENABLED) != 0; }

}  // namespace

// The head is cleared at once, so the driver sees an empty chain until the first Add; the
// destructor clears it again so the chain never outlives the records.
BreakpointList::BreakpointList(HostBreakpoint*& head, AG_BreakFuncFn breakFunc)
    : head_(head), breakFunc_(breakFunc) {
  head_ = nullptr;
}

BreakpointList::~BreakpointList() { head_ = nullptr; }

std::variant<int, std::string> BreakpointList::Add(std::uint32_t address, std::int32_t passes,
                                                   std::string command, std::string where) {
  // The number is used up only when the breakpoint is accepted, so a refusal leaves no gap: 1, 2,
  // refused, then 3.
  Entry entry;
  entry.number = nextNumber_;
  entry.where = std::move(where);
  // passes of 0 or below become 1: a breakpoint made with passes -3 stops at its first hit.
  entry.passes = std::max<std::int32_t>(passes, 1);
  entry.record = std::make_unique<HostBreakpoint>();
  entry.record->flags = VARDEK_BP_EXECUTION | VARDEK_BP_ENABLED;
  entry.record->address = address;
  entry.record->passCount = entry.passes;
  entry.command = std::move(command);
  // Outside a session the address is taken without asking the driver.
  if (breakFunc_ != nullptr && live_) {
    std::uint32_t at = address;
    // The driver gets a copy of the address; a null answer is a refusal, and the entry is dropped
    // together with its record.
    if (breakFunc_(kAccept, 0, &at, entry.record.get()) == nullptr)
      return std::string("the driver refuses a breakpoint at ") + entry.where;
  }
  ++nextNumber_;
  entries_.push_back(std::move(entry));
  // The record is linked into the chain before the driver is asked to mark it.
  Relink();
  Mark(entries_.back(), kMark);
  return entries_.back().number;
}

std::optional<std::string> BreakpointList::Remove(int number) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.number == number; });
  if (it == entries_.end()) return "no breakpoint " + std::to_string(number);
  // Unmarked while the record still exists; erasing first would free the record that the call
  // points to.
  Mark(*it, kUnmark);
  entries_.erase(it);
  Relink();
  return std::nullopt;
}

void BreakpointList::RemoveAll() {
  for (Entry& entry : entries_) Mark(entry, kUnmark);
  entries_.clear();
  Relink();
}

std::optional<std::string> BreakpointList::SetEnabled(int number, bool enabled) {
  Entry* entry = Get(number);
  if (entry == nullptr) return "no breakpoint " + std::to_string(number);
  if (enabled)
    entry->record->flags |= VARDEK_BP_ENABLED;
  else
    entry->record->flags &= ~static_cast<std::uint32_t>(VARDEK_BP_ENABLED);
  // The same call serves both directions: kMark sets whichever mark the record's flags now hold.
  Mark(*entry, kMark);
  return std::nullopt;
}

void BreakpointList::SetLive(bool live) {
  live_ = live;
  // Only the switch to live marks records; turning it off changes no marks.
  if (live_)
    for (Entry& entry : entries_) Mark(entry, kMark);
}

// Disabled breakpoints are skipped; with several at one address, the earliest added wins.
const BreakpointList::Entry* BreakpointList::At(std::uint32_t address) const {
  for (const Entry& entry : entries_)
    if (Enabled(*entry.record) && entry.record->address == address) return &entry;
  return nullptr;
}

std::string BreakpointList::Describe() const {
  if (entries_.empty()) return "No breakpoints.\n";
  std::string text = "Num  Enb  Address  Passes  Where\n";
  for (const Entry& entry : entries_) {
    char line[160];
    // The target's address, as the program knows it: the driver's space tag stays inside.
    std::snprintf(line, sizeof line, "%-4d %-4s 0x%04X   %d/%d   %s", entry.number,
                  Enabled(*entry.record) ? "y" : "n", entry.record->address & 0xFFFFu,
                  entry.record->passCount + entry.ignore, entry.passes, entry.where.c_str());
    text += line;
    if (entry.temporary) text += "  (temporary)";
    if (!entry.condition.empty()) text += "  if " + entry.condition;
    if (!entry.command.empty()) text += "  do \"" + entry.command + "\"";
    // The driver lets the passes of a counted breakpoint go by without a stop; they are hits too.
    const int hits =
        entry.hits + (entry.condition.empty() ? entry.passes - entry.record->passCount : 0);
    if (hits > 0) text += "  (hit " + std::to_string(hits) + (hits == 1 ? " time)" : " times)");
    text += "\n";
  }
  return text;
}

int BreakpointList::EnabledCount() const {
  int count = 0;
  for (const Entry& entry : entries_)
    if (Enabled(*entry.record)) ++count;
  return count;
}

std::optional<std::string> BreakpointList::Ignore(int number, std::int32_t count) {
  Entry* entry = Get(number);
  if (entry == nullptr) return "no breakpoint " + std::to_string(number);
  // The top value is refused because passes stores count + 1 in a signed 32-bit field.
  if (count < 0 || count >= 0x7FFFFFFF) return std::string("COUNT must be 0 or more");
  entry->passes = count + 1;
  // The driver counts every hit; with a condition only the hits where it holds may count.
  if (entry->condition.empty()) {
    entry->record->passCount = count + 1;
    entry->ignore = 0;
  } else {
    // The record then stops at every hit, so the debugger can test the condition and count ignore
    // down only when it holds.
    entry->record->passCount = 1;
    entry->ignore = count;
  }
  return std::nullopt;
}

BreakpointList::Entry* BreakpointList::Get(int number) {
  for (Entry& entry : entries_)
    if (entry.number == number) return &entry;
  return nullptr;
}

// Walks from back to front so each record points at the next one; the head ends at the first
// entry, or null when the list is empty. Records keep their addresses when the vector moves
// entries, since each lives behind a unique_ptr.
void BreakpointList::Relink() {
  HostBreakpoint* next = nullptr;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    it->record->next = next;
    next = it->record.get();
  }
  head_ = next;
}

void BreakpointList::Mark(Entry& entry, std::uint32_t code) {
  if (breakFunc_ == nullptr || !live_) return;
  std::uint32_t at = entry.record->address;
  breakFunc_(code, 0, &at, entry.record.get());  // null: no page yet; the session start remarks
}

}  // namespace vardek::debug
