#include "host/MemoryTransfer.h"

#include <algorithm>
#include <array>

#include "host/DriverState.h"
#include "host/MemoryCache.h"
#include "host/MemorySpaces.h"

namespace vardek {
namespace {

constexpr std::uint32_t kChunk = 256;

std::uint8_t SpaceOf(std::uint32_t address) { return static_cast<std::uint8_t>(address >> 24); }

bool IsInternalRam(std::uint32_t address) {
  return SpaceOf(address) == VARDEK_SPACE_DATA || SpaceOf(address) == VARDEK_SPACE_IDATA;
}

// Internal RAM is a 256-byte space: a request is moved to its start address inside the
// space and cut where the space ends.
struct Request {
  std::uint32_t address;
  std::uint32_t count;
};

Request InsideSpace(std::uint32_t address, std::uint32_t count) {
  if (!IsInternalRam(address)) return {address, count};
  const std::uint32_t inside = address & 0xFF0000FF;
  return {inside, std::min(count, 0x100 - (inside & 0xFF))};
}

// The other spaces end at 64 KiB (a code bank, an external RAM page) or, paged external RAM,
// at 256 bytes. A request that runs past the end is cut there, since the link would carry the
// rest round to the start of the space while the cache files it elsewhere; the part cut is
// reported with the address of its first byte.
struct Cut {
  std::uint32_t count;
  std::uint32_t errorAddress;  // 0 when nothing was cut
};

Cut AtSpaceEnd(std::uint32_t address, std::uint32_t count) {
  if (IsInternalRam(address)) return {count, 0};
  const std::uint32_t size = SpaceOf(address) == VARDEK_SPACE_PDATA ? 0x100 : 0x10000;
  const std::uint32_t room = size - (address & (size - 1));
  if (count <= room) return {count, 0};
  const std::uint32_t past = (address & 0xFF000000) | ((address + room) & 0x00FFFFFF);
  return {room, past | SpaceTag(address)};
}

// The SFRs that the register record holds: a write to one of them leaves the image stale.
constexpr std::array<std::uint8_t, 10> kRecordSfrs = {0x80, 0x81, 0x82, 0x83, 0x90,
                                                      0xA0, 0xB0, 0xD0, 0xE0, 0xF0};

bool WritesRegisterRecord(std::uint32_t address, std::uint32_t count) {
  if (!IsInternalRam(address)) return false;
  const std::uint32_t low = address & 0xFF;
  if (low < 0x20) return true;  // the register banks
  if (SpaceOf(address) != VARDEK_SPACE_DATA) return false;
  const std::uint32_t end = std::min<std::uint32_t>(0x100, low + count);
  return std::any_of(kRecordSfrs.begin(), kRecordSfrs.end(),
                     [&](std::uint8_t sfr) { return sfr >= low && sfr < end; });
}

std::uint32_t ReadSpace(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  switch (SpaceOf(address)) {
    case VARDEK_SPACE_DATA:
      return (address & 0xFF) < 0x80 ? ReadData(address, buffer, count)
                                     : ReadSfrBytes(address, buffer, count);
    case VARDEK_SPACE_IDATA: return ReadIdata(address, buffer, count);
    case VARDEK_SPACE_XDATA:
    case VARDEK_SPACE_PDATA: return ReadExternal(address, buffer, count);
    default: return ReadCodeBytes(address, buffer, count);
  }
}

std::uint32_t WriteSpace(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count) {
  switch (SpaceOf(address)) {
    case VARDEK_SPACE_DATA:
      return (address & 0xFF) < 0x80 ? WriteData(address, buffer, count)
                                     : WriteSfrBytes(address, buffer, count);
    case VARDEK_SPACE_IDATA: return WriteIdata(address, buffer, count);
    case VARDEK_SPACE_XDATA:
    case VARDEK_SPACE_PDATA: return WriteExternal(address, buffer, count);
    default: return WriteCodeBytes(address, buffer, count);
  }
}

}  // namespace

std::uint32_t ReadMemory(std::uint32_t address, std::uint8_t* buffer, std::uint32_t count) {
  const Cut cut = AtSpaceEnd(address, count);
  count = cut.count;
  std::uint32_t firstError = 0;
  while (count != 0) {
    const std::uint32_t n = std::min(count, kChunk);
    const Request request = InsideSpace(address, n);
    const std::uint32_t error = ReadSpace(request.address, buffer, request.count);
    if (firstError == 0) firstError = error;
    address += n;
    buffer += n;
    count -= n;
  }
  return firstError != 0 ? firstError : cut.errorAddress;
}

std::uint32_t WriteMemory(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t count) {
  const Cut cut = AtSpaceEnd(address, count);
  const Request request = InsideSpace(address, cut.count);
  if (WritesRegisterRecord(request.address, request.count)) HostState().registersValid = 0;
  const std::uint32_t error = WriteSpace(request.address, buffer, request.count);
  if (error == 0)
    CacheStore(buffer, request.address, request.count);
  else
    CacheInvalidate(request.address, request.count);
  return error != 0 ? error : cut.errorAddress;
}

}  // namespace vardek
