/*
 * Captures a TargetModel's PC, machine-cycle count, internal RAM, a fixed list of SFRs and
 * external RAM into a MachineState, and compares two states into readable lines. Differences
 * checks in a fixed order: PC, then cycles, then SFRs in the expected state's map order, then
 * iram, then xram. It stops adding at the limit, so only the first mismatches in that order are
 * reported. Values print as uppercase hex, with the reference first and the model second.
 */
#include "tests/sim/reference/MachineState.h"

#include <cstdio>

#include "sim/model/Sfr.h"

namespace vardek::sim::reference {
namespace {

// Zero-padded uppercase hex, e.g. Hex(0x3A, 4) gives "003A".
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

class DifferenceList {
 public:
  DifferenceList(std::vector<std::string>& out, std::size_t limit) : out_(out), limit_(limit) {}
  // Appends only while the list is below its limit, so a limit of 0 yields nothing.
  void Add(const std::string& what, unsigned expected, unsigned actual, int digits) {
    if (out_.size() < limit_)
      out_.push_back(what + ": reference " + Hex(expected, digits) + ", model " +
                     Hex(actual, digits));
  }

 private:
  std::vector<std::string>& out_;
  std::size_t limit_;
};

}  // namespace

const std::vector<std::uint8_t>& ComparedSfrs() {
  static const std::vector<std::uint8_t> addresses{
      sfr::kAcc, sfr::kB,   sfr::kPsw, sfr::kSp,  sfr::kDpl,  sfr::kDph,  sfr::kP0,
      sfr::kP1,  sfr::kP2,  sfr::kP3,  sfr::kIe,  sfr::kIp,   sfr::kTcon, sfr::kTmod,
      sfr::kTl0, sfr::kTh0, sfr::kTl1, sfr::kTh1, sfr::kScon, sfr::kPcon};
  return addresses;
}

MachineState CaptureState(TargetModel& model) {
  MachineState state;
  state.pc = model.Pc();
  state.machineCycles = model.MachineCycles();
  model.Read(MemorySpace::Idata, 0, state.iram);
  // Only the SFRs in ComparedSfrs are stored, keyed by address.
  for (const auto address : ComparedSfrs()) state.sfrs[address] = model.ReadSfr(address);
  model.Read(MemorySpace::Xdata, 0, state.xram);
  return state;
}

std::vector<std::string> Differences(const MachineState& expected, const MachineState& actual,
                                     std::size_t limit) {
  std::vector<std::string> found;
  DifferenceList list(found, limit);
  if (expected.pc != actual.pc) list.Add("PC", expected.pc, actual.pc, 4);
  // Cycles print in decimal and check the limit themselves, since they do not go through
  // DifferenceList.
  if (expected.machineCycles != actual.machineCycles && found.size() < limit) {
    found.push_back("machine cycles: reference " + std::to_string(expected.machineCycles) +
                    ", model " + std::to_string(actual.machineCycles));
  }
  for (const auto& [address, value] : expected.sfrs) {
    const auto other = actual.sfrs.find(address);
    // An SFR missing from the actual state is taken as 0x100, which lies outside the byte range,
    // so it always differs and prints as 100.
    const unsigned actualValue = other == actual.sfrs.end() ? 0x100 : other->second;
    if (value != actualValue) list.Add("SFR " + Hex(address, 2), value, actualValue, 2);
  }
  for (std::size_t i = 0; i < expected.iram.size(); ++i) {
    if (expected.iram[i] != actual.iram[i])
      list.Add("iram " + Hex(static_cast<unsigned>(i), 2), expected.iram[i], actual.iram[i], 2);
  }
  // Only the length both xram buffers share is compared.
  for (std::size_t i = 0; i < expected.xram.size() && i < actual.xram.size(); ++i) {
    if (expected.xram[i] != actual.xram[i])
      list.Add("xram " + Hex(static_cast<unsigned>(i), 4), expected.xram[i], actual.xram[i], 2);
  }
  return found;
}

}  // namespace vardek::sim::reference
