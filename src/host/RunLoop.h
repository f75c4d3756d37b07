#pragma once

#include <cstdint>

namespace vardek {

inline constexpr std::uint32_t kNoGoTill = 0xFFFFFFFF;

// The stop request: 1 when the target is stopped or was told to stop, 0 otherwise. Runs
// beside a waiting go on another host thread.
int StopLink();
// One instruction. 1 success, 0 failure or no link.
int StepOnce();
// Lets the target run until it stops (breakpoint, stop request or failure).
void GoOnce();

// Runs the target until a breakpoint whose pass count has run out, the go-till address, a
// stop request or a failure. goTill is an encoded code address or kNoGoTill.
void RunLoop(std::uint32_t goTill);

}  // namespace vardek
