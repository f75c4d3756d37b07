#pragma once

#include <cstdint>

namespace vardek {

inline constexpr std::uint32_t kNoGoTill = 0xFFFFFFFF;

// Hands the stop request to the go that waits in the link, if one does; called again and
// again by the stop until the run has ended, since a go may be between its start and its
// wait. Runs on the stop's thread beside the run thread.
void PushStopToGo();
// One instruction. 1 success, 0 failure or no link.
int StepOnce();
// Lets the target run until it stops (breakpoint, stop request or failure).
void GoOnce();

// Runs the target until a breakpoint whose pass count has run out, the go-till address, a
// stop request or a failure. goTill is an encoded code address or kNoGoTill.
void RunLoop(std::uint32_t goTill);

}  // namespace vardek
