#include "host/MemoryCache.h"

namespace vardek {

// The page table arrives with memory access; until then there are no pages to keep.
void CreateCachePages() {}
void FreeCachePages() {}

}  // namespace vardek
