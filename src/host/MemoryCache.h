#pragma once

#include <cstdint>

namespace vardek {

// Bits of the attribute word that the driver keeps for every byte of target memory.
inline constexpr std::uint16_t kAttrAccessMask = 0x0007;
inline constexpr std::uint16_t kAttrCodeAccess = 3;
inline constexpr std::uint16_t kAttrDataAccess = 6;
inline constexpr std::uint16_t kAttrDefaultAccess = 7;
inline constexpr std::uint16_t kAttrEnabledBp = 0x0008;
inline constexpr std::uint16_t kAttrReported = 0x0010;
inline constexpr std::uint16_t kAttrDisabledBp = 0x0040;
inline constexpr std::uint16_t kAttrKept = 0x2000;
inline constexpr std::uint16_t kAttrValid = 0x8000;

inline constexpr int kCachePageCount = 520;
inline constexpr std::uint32_t kCachePageEntries = 65540;  // the last four are spare
inline constexpr int kSfrPage = 512;
inline constexpr int kInternalRamPage = 513;
inline constexpr int kFirstExternalPage = 256;

// The page index of an encoded address, and the entry of the address inside its page.
int CacheSlot(std::uint32_t address);
std::uint32_t CacheEntry(std::uint32_t address);

// Creates the pages of a session: internal and external RAM, code bank 0 and banks 0x80 to
// 0xBF. Pages that exist keep their bytes and valid marks.
void CreateCachePages();
// Releases every page; pointers handed out by AttributeWord are void afterwards.
void FreeCachePages();
bool CachePageExists(int slot);

// ORs the access attribute into count words from the address's entry (0 means 7) and clears
// the breakpoint marks, creating the page when absent. The range ends at entry 0xFFFF.
void SetAttributes(std::uint32_t attribute, std::uint32_t address, std::uint32_t count);

// The attribute word of an encoded address, or null when its page does not exist. Valid
// until FreeCachePages.
std::uint16_t* AttributeWord(std::uint32_t address);

// 1 when every byte of the request was valid in the cache and copied into buffer; 0 when
// the options close the space or a byte is missing (bytes copied so far stay in buffer).
int CacheLookup(std::uint8_t* buffer, std::uint32_t address, std::uint32_t count);
// Records bytes written to the target as valid cache contents.
void CacheStore(const std::uint8_t* buffer, std::uint32_t address, std::uint32_t count);
void CacheInvalidate(std::uint32_t address, std::uint32_t count);

// After every go, step and stop: the register image and the RAM bytes are stale.
void InvalidateAfterRun();
// After a flash erase: every cached code byte is stale.
void InvalidateCode();

}  // namespace vardek
