#pragma once

namespace vardek {

// The driver's cache pages of target memory with one attribute word per byte.
void CreateCachePages();
void FreeCachePages();

}  // namespace vardek
