#pragma once

#include <cstdint>

namespace vardek {

// The trace history the host browses. The driver has no real trace: the history is a fixed
// sample, emptied by every go, step and session start.
std::uint32_t ServeHistoryRequest(std::uint32_t code, std::int32_t index, std::int32_t direction);
// Fills the sample unless the history holds entries; the number of entries.
std::int32_t FillHistory();

}  // namespace vardek
