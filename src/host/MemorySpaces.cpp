/*
 * Moves bytes between caller buffers and the target's memory spaces through the current link, one
 * function per space and direction, each answering 0 or the start address ORed with its space's
 * tag. Readers first try the memory cache and return 0 on a hit without touching the link, while
 * writers never consult it. RAM and code go through the link's block calls, and the SFR area goes
 * one byte per call.
 */
#include "host/MemorySpaces.h"

#include <algorithm>
#include <cstring>

#include "host/DriverState.h"
#include "host/LinkHandling.h"
#include "host/MemoryCache.h"
#include "link/CDebug.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

// The link call InBlocks drives: it takes a start address, a byte count and the buffer, and a 0
// answer means failure.
template <typename Byte>
using BlockOperation = int (CDebug::*)(int address, int count, Byte* buffer);

// Hands a transfer to the current link in blocks of at most 255 bytes; the first failing call
// ends it.
template <typename Byte>
std::uint32_t InBlocks(BlockOperation<Byte> operation, std::uint32_t tag, std::uint32_t address,
                       Byte* buffer, std::uint32_t count) {
  // A missing link fails the request even when count is 0.
  CDebug* link = CurrentLink();
  if (link == nullptr) return address | tag;
  // Example: count 600 gives calls of 255, 255 and 90 bytes at address, address+255 and
  // address+510. Count 0 makes no call and returns 0.
  for (std::uint32_t done = 0; done < count; done += kLinkBlock) {
    const std::uint32_t n = std::min(kLinkBlock, count - done);
    // A failing block ends the transfer, and bytes already moved stay moved. The error names the
    // request's start, not the failing block.
    if ((link->*operation)(static_cast<int>(address + done), static_cast<int>(n), buffer + done) ==
        0)
      return address | tag;
  }
  return 0;
}

std::uint32_t Failed(std::uint32_t address, std::uint32_t tag) { return address | tag; }

// Both external spaces go through the same link calls; each reports with its own tag.
std::uint32_t ExternalTag(std::uint32_t address) {
  // Any space byte other than PDATA gets kTagExternal.
  return (address >> 24) == VARDEK_SPACE_PDATA ? kTagPdata : kTagExternal;
}

int SfrAddress(std::uint32_t address, std::uint32_t position) {
  // Wraps inside the 256 SFR addresses: low byte 0xFE at position 3 gives 0x01.
  return static_cast<int>(((address & 0xFF) + position) & 0xFF);
}

}  // namespace

std::uint32_t SpaceTag(std::uint32_t address) {
  // The space is the top byte, and any space byte not listed answers kTagCode.
  switch (address >> 24) {
    case VARDEK_SPACE_DATA: return kTagData;
    case VARDEK_SPACE_IDATA: return kTagIdata;
    case VARDEK_SPACE_XDATA: return kTagExternal;
    case VARDEK_SPACE_PDATA: return kTagPdata;
    default: return kTagCode;
  }
}

std::uint32_t ReadData(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  if (CacheLookup(buffer, address, count) != 0) return 0;
  CDebug* link = CurrentLink();
  if (link == nullptr) return Failed(address, kTagData);
  const std::uint32_t low = address & 0xFF;
  // Example: low 0x7E with count 4 gives below 2, so 0x7E and 0x7F come from one ReadInData call
  // and 0x80 and 0x81 from ReadSfr. A start at or above 0x80 gives below 0.
  const std::uint32_t below = low < 0x80 ? std::min(count, 0x80 - low) : 0;
  // A failed RAM read does not stop the SFR reads and is reported only after them. A failed SFR
  // read returns at once.
  const bool inDataOk = below == 0 || link->ReadInData(static_cast<int>(address),
                                                       static_cast<int>(below), buffer) != 0;
  // The part from 0x80 on is the SFR area: one link call per byte.
  for (std::uint32_t i = below; i < count; ++i) {
    int value = 0;
    if (link->ReadSfr(SfrAddress(address, i), value) == 0) return Failed(address, kTagData);
    buffer[i] = static_cast<std::uint8_t>(value);
  }
  return inDataOk ? 0 : Failed(address, kTagData);
}

std::uint32_t ReadSfrBytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  if (CacheLookup(buffer, address, count) != 0) return 0;
  CDebug* link = CurrentLink();
  if (link == nullptr) return Failed(address, kTagData);
  for (std::uint32_t i = 0; i < count; ++i) {
    int value = 0;
    if (link->ReadSfr(SfrAddress(address, i), value) == 0) return Failed(address, kTagData);
    buffer[i] = static_cast<std::uint8_t>(value);
  }
  return 0;
}

std::uint32_t ReadIdata(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  if (CacheLookup(buffer, address, count) != 0) return 0;
  return InBlocks(&CDebug::ReadInData, kTagIdata, address, buffer, count);
}

std::uint32_t ReadExternal(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  if (CacheLookup(buffer, address, count) != 0) return 0;
  return InBlocks(&CDebug::ReadExtData, ExternalTag(address), address, buffer, count);
}

std::uint32_t ReadCodeBytes(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  if (CacheLookup(buffer, address, count) != 0) return 0;
  // Zeroed before the checks below, so a read answered without the link leaves zeros rather than
  // old contents.
  if (buffer != nullptr) std::memset(buffer, 0, count);
  // With DisValidOnly set or the target lost, the read reports success with the zeroed buffer.
  if (DriverSettings().DisValidOnly.load() != 0 || TargetIsLost()) return 0;
  return InBlocks(&CDebug::ReadCode, kTagCode, address, buffer, count);
}

std::uint32_t WriteData(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count) {
  // Writes skip the cache; WriteMemory stores or invalidates after the call.
  return InBlocks(&CDebug::WriteInData, kTagData, address, buffer, count);
}

std::uint32_t WriteSfrBytes(std::uint32_t address, const std::uint8_t* buffer,
                            std::uint32_t count) {
  CDebug* link = CurrentLink();
  if (link == nullptr) return Failed(address, kTagData);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (link->WriteSfr(SfrAddress(address, i), buffer[i]) == 0) return Failed(address, kTagData);
  }
  return 0;
}

std::uint32_t WriteIdata(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count) {
  return InBlocks(&CDebug::WriteInData, kTagIdata, address, buffer, count);
}

std::uint32_t WriteExternal(std::uint32_t address, const std::uint8_t* buffer,
                            std::uint32_t count) {
  return InBlocks(&CDebug::WriteExtData, ExternalTag(address), address, buffer, count);
}

std::uint32_t WriteCodeBytes(std::uint32_t address, const std::uint8_t* buffer,
                             std::uint32_t count) {
  return InBlocks(&CDebug::WriteCode, kTagCode, address, buffer, count);
}

}  // namespace vardek
