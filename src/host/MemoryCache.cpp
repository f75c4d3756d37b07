#include "host/MemoryCache.h"

#include "host/DriverState.h"

namespace vardek {

void CreateCachePages() {}
void FreeCachePages() {}
std::uint16_t* AttributeWord(std::uint32_t) { return nullptr; }
void InvalidateAfterRun() { HostState().registersValid = 0; }

}  // namespace vardek
