#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vardek::debug {

// The known names closest to a mistyped one, best first: those it begins, those it abbreviates
// ("brk": break), then those a few edits away (a letter missing, extra, wrong or two swapped).
// At most `most`.
std::vector<std::string> ClosestNames(std::string_view name, std::span<const std::string> known,
                                      std::size_t most = 3);
// "; did you mean a, b or c?" for those names, empty for none.
std::string DidYouMean(const std::vector<std::string>& names);

}  // namespace vardek::debug
