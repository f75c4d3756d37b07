#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/model/TargetModel.h"

namespace vardek::sim::reference {

// What the reference check compares at each stop.
struct MachineState {
  std::uint16_t pc = 0;
  std::uint64_t machineCycles = 0;
  std::array<std::uint8_t, 256> iram{};
  std::map<std::uint8_t, std::uint8_t> sfrs;  // the standard SFRs of comparedSfrs()
  std::vector<std::uint8_t> xram = std::vector<std::uint8_t>(0x10000);
};

// ACC, B, PSW, SP, DPL, DPH, P0-P3, IE, IP, TCON, TMOD, TL0, TH0, TL1, TH1, SCON, PCON. SBUF is
// left out: its read side is the receive register, which neither simulator feeds.
const std::vector<std::uint8_t>& ComparedSfrs();

MachineState CaptureState(TargetModel& model);

// Human-readable differences, at most `limit` of them, empty when the states agree.
std::vector<std::string> Differences(const MachineState& expected, const MachineState& actual,
                                     std::size_t limit = 20);

}  // namespace vardek::sim::reference
