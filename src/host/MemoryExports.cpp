// AG_MemAcc and AG_MemAtt: target memory and its attribute words.
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"
#include "host/MemoryCache.h"
#include "host/MemoryTransfer.h"
#include "host/RequestGate.h"

namespace {

// Status codes returned to the host, with 0 for success; kRefused is also what Guarded returns
// when the body throws.
constexpr uint16_t kRefused = 1;
constexpr uint16_t kReadFailed = 2;
constexpr uint16_t kUnknownCode = 3;
constexpr uint16_t kWriteFailed = 5;

// kWriteAlso is served exactly as kWrite.
enum MemAccCode : uint32_t { kRead = 1, kWrite = 2, kWriteAlso = 3, kReadCode = 4 };
enum MemAttCode : uint32_t { kSetAttributes = 1, kAttributeWord = 2 };

uint16_t Transfer(uint32_t code, uint8_t* buffer, AddressRecord* record, uint32_t count) {
  using namespace vardek;
  // Every code other than kRead and kReadCode is a write here; Serve passes only kWrite and
  // kWriteAlso besides them.
  const bool read = code == kRead || code == kReadCode;
  const uint16_t failure = read ? kReadFailed : kWriteFailed;
  // Without the host's records there is nothing to move and no place for the error address.
  if (record == nullptr || (buffer == nullptr && count != 0)) return failure;
  uint32_t error = 0;
  if (code == kRead) error = ReadMemory(record->address, buffer, count);
  // Keeps the low 24 bits and forces the top byte to 0xFF: 0x00001234 and 0x01001234 both read
  // 0xFF001234.
  if (code == kReadCode)
    error = ReadMemory((record->address & 0x00FFFFFF) | 0xFF000000, buffer, count);
  if (!read) error = WriteMemory(record->address, buffer, count);
  // Written on success too, where it receives 0.
  record->errorAddress = error;
  return error == 0 ? 0 : failure;
}

uint16_t Serve(uint32_t code, uint8_t* buffer, AddressRecord* record, uint32_t count) {
  switch (code) {
    case kRead:
    case kWrite:
    case kWriteAlso:
    case kReadCode: return Transfer(code, buffer, record, count);
    default: return kUnknownCode;
  }
}

}  // namespace

extern "C" uint16_t VARDEK_CALL AG_MemAcc(uint32_t code, uint8_t* buffer, AddressRecord* address,
                                          uint32_t count) {
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (MemoryAccessRefused()) return kRefused;
    const LinkTurn turn(TurnKind::kAccess);
    if (!turn.granted()) return kRefused;
    // Without a host window the request reports success with nothing moved and the record
    // untouched.
    if (HostState().hostWindow.load() == nullptr) return 0;
    // Only the low 16 bits of the code select the operation.
    const uint16_t result = Serve(code & 0xFFFF, buffer, address, count);
    // Runs while the turn is still held, since the turn ends with the lambda.
    HandleTargetLost();
    return result;
  });
}

extern "C" uint16_t VARDEK_CALL AG_MemAtt(uint32_t code, uint32_t attribute,
                                          AttributeRequest* request) {
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (MemoryAccessRefused()) return kRefused;
    // The attribute words share the cache pages that a run's end invalidates.
    const LinkTurn turn(TurnKind::kAccess);
    if (!turn.granted()) return kRefused;
    // A null request does nothing and still returns 0.
    if (request != nullptr) {
      switch (code & 0xFFFF) {
        case kSetAttributes:
          SetAttributes(attribute, request->at.address, request->count);
          request->result = 0;
          break;
        // The pointer is null when the page was never created and is usable only until
        // FreeCachePages.
        case kAttributeWord: request->at.attributeWord = AttributeWord(request->at.address); break;
        // Unknown codes are ignored and still return 0, unlike AG_MemAcc, which answers
        // kUnknownCode.
        default: break;
      }
    }
    HandleTargetLost();
    return 0;
  });
}
