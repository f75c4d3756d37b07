// AG_MemAcc and AG_MemAtt: target memory and its attribute words.
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"

namespace {

constexpr uint16_t kRefused = 1;
constexpr uint16_t kUnknownCode = 3;

}  // namespace

extern "C" uint16_t VARDEK_CALL AG_MemAcc(uint32_t code, uint8_t* /*buffer*/,
                                          AddressRecord* /*address*/, uint32_t /*count*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (MemoryAccessRefused()) return kRefused;
    if (HostState().hostWindow.load() == nullptr) return 0;
    const uint16_t result = (code >= 1 && code <= 4) ? 0 : kUnknownCode;
    HandleTargetLost();
    return result;
  });
}

extern "C" uint16_t VARDEK_CALL AG_MemAtt(uint32_t code, uint32_t /*attribute*/,
                                          AttributeRequest* /*request*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (MemoryAccessRefused()) return kRefused;
    HandleTargetLost();
    return 0;
  });
}
