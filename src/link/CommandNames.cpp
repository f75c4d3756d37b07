/*
 * Holds the fixed command names with their codes and copies them into a link's table. Find
 * searches that table by exact name, so it finds nothing until Fill has run.
 */
#include "link/CommandNames.h"

namespace vardek {

const std::vector<std::pair<std::string_view, int>>& CommandNameEntries() {
  // Built on the first call and shared afterwards. The codes skip values such as 7 and 10 to 15,
  // and BPT takes its code from kBreakpointInstruction.
  static const std::vector<std::pair<std::string_view, int>> entries = {
      {"RESET", 0},
      {"IDLE", 1},
      {"STOP", 2},
      {"STEP", 3},
      {"RUN", 4},
      {"RUN_WITH_CODE", 5},
      {"STEP_WITH_CODE", 6},
      {"SET_BP", 8},
      {"RD_BP", 9},
      {"WRITE_IN_DM", 16},
      {"READ_IN_DM", 17},
      {"WRITE_SFR", 18},
      {"READ_SFR", 19},
      {"WRITE_EXT_DM", 20},
      {"READ_EXT_DM", 21},
      {"WRITE_PM", 22},
      {"READ_PM", 23},
      {"WRITE_IN_DM_BURST", 24},
      {"READ_IN_DM_BURST", 25},
      {"WRITE_EXT_DM_BURST", 26},
      {"READ_EXT_DM_BURST", 27},
      {"WRITE_PM_BURST", 28},
      {"READ_PM_BURST", 29},
      {"WRITE_PCL", 32},
      {"READ_PCL", 33},
      {"WRITE_PCH", 34},
      {"READ_PCH", 35},
      {"DELBP", 48},
      {"WAITBP", 49},
      {"ERASE_ROM_FLASH", 50},
      {"PRESSKEY", 64},
      {"BPT", kBreakpointInstruction},
      {"NO_CMD", 255},
  };
  return entries;
}

void CommandNameTable::Fill() {
  // Clearing first makes a repeated Fill leave one copy of each entry instead of duplicates.
  entries_.clear();
  for (const auto& [name, code] : CommandNameEntries()) entries_.emplace_back(name, code);
}

std::optional<int> CommandNameTable::Find(std::string_view name) const {
  for (const auto& [entryName, code] : entries_) {
    // Exact, case-sensitive match: "SET_BP" gives 8, and "set_bp" gives nothing.
    if (entryName == name) return code;
  }
  return std::nullopt;
}

}  // namespace vardek
