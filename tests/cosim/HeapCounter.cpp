// Replaces the global operator new and delete of the test program to count the bytes held.
#include "HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts the usable size malloc reports, not the size requested. Give subtracts the same measure,
// so held returns to its earlier value once each block is freed.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void* Take(std::size_t size) {
  // A zero-byte request becomes one byte, so every new still returns a distinct, non-null block.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const std::size_t now = held += ::malloc_usable_size(block);
  std::size_t seen = peak.load();
  // On failure compare_exchange_weak reloads seen, so the loop ends once peak is at least now or
  // is set to now; concurrent threads can only raise peak.
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block;
}

void Give(void* block) noexcept {
  if (block == nullptr) return;
  held -= ::malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
// The size passed in is ignored; the usable size is measured again so that it matches Take.
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }

namespace vardek::test {

std::size_t HeapBytesNow() { return held.load(); }
std::size_t HeapPeakBytes() { return peak.load(); }
// The peak restarts from what is held now, not from zero, so HeapPeakBytes minus HeapBytesNow
// measures growth since the reset.
void ResetHeapPeak() { peak = held.load(); }

}  // namespace vardek::test
