/*
 * Caches target bytes and keeps one 16-bit attribute word per byte, in up to 520 pages indexed by
 * the slot CacheSlot derives from an encoded address (top byte the space, next byte the bank, low
 * 16 bits the offset). Pages are allocated by SetAttributes and released together by
 * FreeCachePages; lookups, stores and invalidations touch only pages that exist. A byte is served
 * from the cache only while its attribute word carries kAttrValid, which stores set and the
 * invalidation functions clear.
 */
#include "host/MemoryCache.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "host/DriverState.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// Pairs with calloc in ZeroArray, so the arrays are released with free.
struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

// Zero-filled by calloc: the system hands fresh pages that no one has touched, so the data
// bytes of a page cost no resident memory until they are written.
template <typename T>
std::unique_ptr<T[], FreeDeleter> ZeroArray() {
  return std::unique_ptr<T[], FreeDeleter>(
      static_cast<T*>(std::calloc(kCachePageEntries, sizeof(T))));
}

// data and attributes are both set or both empty, which is why PageOf tests attributes alone.
struct CachePage {
  std::unique_ptr<std::uint8_t[], FreeDeleter> data;
  std::unique_ptr<std::uint16_t[], FreeDeleter> attributes;
};

std::array<CachePage, kCachePageCount> pages;
// The run thread and the stop thread both invalidate after a stop.
std::mutex invalidateMutex;

// Example: 0xFF801234 gives space 0xFF and bank 0x80.
std::uint8_t SpaceOf(std::uint32_t address) { return static_cast<std::uint8_t>(address >> 24); }
int BankOf(std::uint32_t address) { return static_cast<int>((address >> 16) & 0xFF); }

CachePage* PageOf(int slot) {
  CachePage& page = pages[static_cast<std::size_t>(slot)];
  return page.attributes ? &page : nullptr;
}

CachePage* CreatePage(int slot) {
  CachePage& page = pages[static_cast<std::size_t>(slot)];
  if (page.attributes) return &page;
  auto data = ZeroArray<std::uint8_t>();
  auto attributes = ZeroArray<std::uint16_t>();
  // If either allocation fails the page stays absent and the one that succeeded is freed on
  // return; SetAttributes then changes nothing.
  if (!data || !attributes) return nullptr;
  page.data = std::move(data);
  page.attributes = std::move(attributes);
  return &page;
}

bool OptionSet(std::uint32_t bit) { return (DriverSettings().block.Options & bit) != 0; }

// Decides from the first address of a request only; in data space only the lower 128 bytes pass,
// and spaces not listed always pass.
bool LookupGateOpen(std::uint32_t address) {
  switch (SpaceOf(address)) {
    case VARDEK_SPACE_XDATA: return OptionSet(kOptionCacheXdata);
    case VARDEK_SPACE_IDATA: return OptionSet(kOptionCacheData);
    case VARDEK_SPACE_CODE: return OptionSet(kOptionCacheCode);
    case VARDEK_SPACE_DATA: return (address & 0xFF) < 0x80;
    default: return true;
  }
}

}  // namespace

// Example: an address whose space is none of those listed, bank 0x80, maps to slot 0x80; xdata
// bank 2 maps to slot 258; data offset 0x90 to the SFR page 512; data offset 0x20 and any idata
// byte to page 513.
int CacheSlot(std::uint32_t address) {
  switch (SpaceOf(address)) {
    case VARDEK_SPACE_XDATA:
    case VARDEK_SPACE_PDATA: return kFirstExternalPage + BankOf(address);
    case VARDEK_SPACE_DATA: return (address & 0xFF) >= 0x80 ? kSfrPage : kInternalRamPage;
    case VARDEK_SPACE_IDATA: return kInternalRamPage;
    default: return BankOf(address);
  }
}

// Data, idata and pdata index by the low byte only; every other space by the full 16-bit offset,
// which stays below kCachePageEntries.
std::uint32_t CacheEntry(std::uint32_t address) {
  switch (SpaceOf(address)) {
    case VARDEK_SPACE_DATA:
    case VARDEK_SPACE_IDATA:
    case VARDEK_SPACE_PDATA: return address & 0xFF;
    default: return address & 0xFFFF;
  }
}

bool CachePageExists(int slot) {
  return slot >= 0 && slot < kCachePageCount && PageOf(slot) != nullptr;
}

void SetAttributes(std::uint32_t attribute, std::uint32_t address, std::uint32_t count) {
  // The attribute is cut to 16 bits, and 0 selects kAttrDefaultAccess.
  const auto bits = static_cast<std::uint16_t>(attribute == 0 ? kAttrDefaultAccess : attribute);
  CachePage* page = CreatePage(CacheSlot(address));
  if (page == nullptr) return;
  // Example: first 0xFF00 with count 0x200 gives last 0x10000, so 256 words change.
  const std::uint32_t first = address & 0xFFFF;
  // The words past entry 0xFFFF belong to no address; the range ends there.
  const std::uint32_t last = first + std::min<std::uint32_t>(count, 0x10000 - first);
  // The access, kept and valid bits survive and the new bits are ORed in; the breakpoint and
  // reported marks are cleared.
  constexpr std::uint16_t kept = kAttrAccessMask | kAttrKept | kAttrValid;
  for (std::uint32_t e = first; e < last; ++e)
    page->attributes[e] = static_cast<std::uint16_t>((page->attributes[e] & kept) | bits);
}

void CreateCachePages() {
  SetAttributes(kAttrDataAccess, 0xF3000000, 0x100);
  SetAttributes(kAttrDataAccess, 0xF3000080, 0x80);
  SetAttributes(kAttrDataAccess, 0x01000000, 0x10000);
  SetAttributes(kAttrCodeAccess, 0xFF000000, 0x10000);
  // The loop covers 64 banks, 0x80 through 0xBF, each a full 64K range.
  for (std::uint32_t bank = 0x80; bank <= 0xBF; ++bank)
    SetAttributes(kAttrCodeAccess, 0xFF000000 | (bank << 16), 0x10000);
}

// Assigning an empty page frees both arrays through FreeDeleter; until SetAttributes creates pages
// again, lookups and stores find nothing.
void FreeCachePages() {
  for (CachePage& page : pages) page = CachePage{};
}

// Indexes by the low 16 bits in every space, unlike CacheEntry, which uses the low byte for data,
// idata and pdata.
std::uint16_t* AttributeWord(std::uint32_t address) {
  CachePage* page = PageOf(CacheSlot(address));
  return page != nullptr ? &page->attributes[address & 0xFFFF] : nullptr;
}

// Example: a data-space read at offset 0x7E for 4 bytes passes the gate, copies 0x7E and 0x7F,
// then reaches the SFR page at 0x80 and returns 0.
int CacheLookup(std::uint8_t* buffer, std::uint32_t address, std::uint32_t count) {
  if (buffer == nullptr || !LookupGateOpen(address)) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = address + i;
    const int slot = CacheSlot(at);
    const CachePage* page = PageOf(slot);
    // SFRs change on their own; a read of them never comes from the cache.
    if (slot == kSfrPage || page == nullptr) return 0;
    const std::uint32_t entry = CacheEntry(at);
    if ((page->attributes[entry] & kAttrValid) == 0) return 0;
    buffer[i] = page->data[entry];
  }
  return 1;
}

// Bytes whose page does not exist are skipped and no page is created; SFR bytes are stored, though
// lookups never return them.
void CacheStore(const std::uint8_t* buffer, std::uint32_t address, std::uint32_t count) {
  if (buffer == nullptr) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = address + i;
    if (CachePage* page = PageOf(CacheSlot(at))) {
      const std::uint32_t entry = CacheEntry(at);
      page->attributes[entry] |= kAttrValid;
      page->data[entry] = buffer[i];
    }
  }
}

// Only the valid bit is cleared, so access bits and breakpoint marks stay.
void CacheInvalidate(std::uint32_t address, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t at = address + i;
    if (CachePage* page = PageOf(CacheSlot(at)))
      page->attributes[CacheEntry(at)] &= static_cast<std::uint16_t>(~kAttrValid);
  }
}

// registersValid is cleared outside the lock; within this file only this function takes the lock.
void InvalidateAfterRun() {
  HostState().registersValid = 0;
  const std::lock_guard lock(invalidateMutex);
  CacheInvalidate(0xF0000000, 0x80);
  CacheInvalidate(0xF3000080, 0x80);
  CacheInvalidate(0x01000000, 0x10000);
}

// Slots below kFirstExternalPage are the ones CacheSlot gives to the default case by bank number;
// every entry, the four spare ones included, loses its valid bit.
void InvalidateCode() {
  for (int slot = 0; slot < kFirstExternalPage; ++slot) {
    CachePage* page = PageOf(slot);
    if (page == nullptr) continue;
    for (std::uint32_t e = 0; e < kCachePageEntries; ++e)
      page->attributes[e] &= static_cast<std::uint16_t>(~kAttrValid);
  }
}

}  // namespace vardek
