#pragma once

#include <cstdint>

namespace vardek {

// Reads count bytes at an encoded address in chunks of 256, each through the reader of its
// space. 0, or the tagged start address of the first chunk that failed.
std::uint32_t ReadMemory(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count);
// Writes the request with the writer of its space and keeps the cache in step. 0, or the
// tagged start address of the failed request.
std::uint32_t WriteMemory(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count);

}  // namespace vardek
