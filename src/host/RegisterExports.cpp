// AG_RegAcc and AG_AllReg: the registers of the target.
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"

namespace {

constexpr uint16_t kRefused = 1;
constexpr uint16_t kUnknownCode = 3;

uint16_t ResultFor(uint32_t code) { return code == 1 || code == 2 ? 0 : kUnknownCode; }

}  // namespace

extern "C" uint16_t VARDEK_CALL AG_RegAcc(uint32_t code, uint32_t /*id*/,
                                          RegisterValue* /*value*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (RegisterAccessRefused()) return kRefused;
    HandleTargetLost();
    return ResultFor(code);
  });
}

extern "C" uint16_t VARDEK_CALL AG_AllReg(uint32_t code, void* /*argument*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint16_t>(kRefused, [&]() -> uint16_t {
    if (RegisterAccessRefused()) return kRefused;
    HandleTargetLost();
    return ResultFor(code);
  });
}
