#pragma once

#include <cstddef>

namespace vardek::test {

// What the program holds through operator new, and the most it held since the last reset.
// The test program that links HeapCounter.cpp counts every allocation of every thread,
// the socket library's included.
std::size_t HeapBytesNow();
std::size_t HeapPeakBytes();
void ResetHeapPeak();

}  // namespace vardek::test
