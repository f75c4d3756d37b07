#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vardek/host_interface.h"

namespace vardek::debug {

// The host's breakpoint list: the records the driver walks from the head variable handed over
// with request 0x30E, and the attribute marks kept through AG_BreakFunc.
class BreakpointList {
 public:
  struct Entry {
    int number = 0;
    std::string where;        // as the user named it
    std::int32_t passes = 1;  // as given; the record's pass count counts down from it
    std::unique_ptr<HostBreakpoint> record;
    // Run by the debugger at each hit while the target is halted there; the driver never sees
    // it (it would hand it over only after the whole go).
    std::string command;
    std::string condition;    // the debugger stops only when it holds
    std::int32_t ignore = 0;  // hits still to pass, counted by the debugger for conditional ones
    bool temporary = false;
    int hits = 0;
  };

  // head is the host variable the driver reads; breakFunc may be null (no marks then).
  BreakpointList(HostBreakpoint*& head, AG_BreakFuncFn breakFunc);
  ~BreakpointList();
  BreakpointList(const BreakpointList&) = delete;
  BreakpointList& operator=(const BreakpointList&) = delete;

  // The new breakpoint's number, or why the driver refused it. passes is 1 or more.
  std::variant<int, std::string> Add(std::uint32_t address, std::int32_t passes,
                                     std::string command, std::string where);
  std::optional<std::string> Remove(int number);
  void RemoveAll();
  std::optional<std::string> SetEnabled(int number, bool enabled);
  // While a session runs the driver is asked about each change; outside one the list is kept
  // alone, and the session start marks every record again (its cache pages are new).
  void SetLive(bool live);

  const Entry* At(std::uint32_t address) const;  // the first enabled one
  Entry* Get(int number);
  // The hits to let pass: counted by the driver, or by the debugger when a condition decides.
  std::optional<std::string> Ignore(int number, std::int32_t count);
  int EnabledCount() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::string Describe() const;

 private:
  void Relink();
  void Mark(Entry& entry, std::uint32_t code);

  HostBreakpoint*& head_;
  AG_BreakFuncFn breakFunc_;
  std::vector<Entry> entries_;
  int nextNumber_ = 1;
  bool live_ = false;
};

}  // namespace vardek::debug
