#pragma once

#include <cstdint>

namespace vardek {

// The driver's cache pages of target memory with one attribute word per byte.
void CreateCachePages();
void FreeCachePages();

// The attribute word of an encoded address, or null when its page does not exist. Valid
// until FreeCachePages.
std::uint16_t* AttributeWord(std::uint32_t address);

// After every go, step and stop: the register image and the RAM bytes are stale.
void InvalidateAfterRun();

}  // namespace vardek
