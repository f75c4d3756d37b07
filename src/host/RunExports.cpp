// AG_BpInfo, AG_BreakFunc, AG_GoStep, AG_Serial and AG_HistFunc: breakpoints, runs and
// what belongs to a run.
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"
#include "host/TraceHistory.h"
#include "platform/HostUi.h"

extern "C" uint32_t VARDEK_CALL AG_BpInfo(uint32_t code, uint32_t* /*address*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost()) return 0;
    HandleTargetLost();
    return 0;
  });
}

extern "C" HostBreakpoint* VARDEK_CALL AG_BreakFunc(uint32_t code, uint32_t /*value*/,
                                                    uint32_t* /*address*/,
                                                    HostBreakpoint* /*record*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<HostBreakpoint*>(nullptr, [&]() -> HostBreakpoint* {
    if (TargetIsLost()) return nullptr;
    HandleTargetLost();
    return nullptr;
  });
}

extern "C" uint32_t VARDEK_CALL AG_GoStep(uint32_t code, uint32_t /*count*/,
                                          uint32_t* /*address*/) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost()) return 0;
    HandleTargetLost();
    return 0;
  });
}

extern "C" uint32_t VARDEK_CALL AG_Serial(uint32_t code, uint32_t channel, uint32_t count,
                                          const void* data) {
  code &= 0xFFFF;  // only the low 16 bits name the request
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost() || code != 1) return 0;
    SerialRecord record{channel, count, 0, 0, data};
    const HostStateRecord& s = HostState();
    platform::SendHostMessage(s.hostWindow.load(), s.hostMessage.load(), VARDEK_MSG_SERIAL,
                              reinterpret_cast<intptr_t>(&record));
    return 0;
  });
}

extern "C" uint32_t VARDEK_CALL AG_HistFunc(uint32_t code, int32_t index, int32_t direction) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost()) return 0;
    if (code == 3 && HostState().running.load() != 0) return 0;
    const uint32_t result = ServeHistoryRequest(code, index, direction);
    HandleTargetLost();
    return result;
  });
}
