#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardek {

// Command names of the co-simulation protocol with their codes, in the order they are
// entered into a link's command-name table.
const std::vector<std::pair<std::string_view, int>>& CommandNameEntries();

inline constexpr int kBreakpointInstruction = 165;  // BPT

// Command name to code; one per link.
class CommandNameTable {
 public:
  void Fill();
  void Clear() { entries_.clear(); }
  std::optional<int> Find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, int>> entries_;
};

}  // namespace vardek
