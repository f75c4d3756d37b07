// AG_BpInfo, AG_BreakFunc, AG_GoStep, AG_Serial and AG_HistFunc: breakpoints, runs and
// what belongs to a run.
#include <optional>

#include "host/BreakpointMarks.h"
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/LinkHandling.h"
#include "host/MemoryCache.h"
#include "host/Registers.h"
#include "host/RequestGate.h"
#include "host/RunLoop.h"
#include "host/TraceHistory.h"
#include "platform/Clock.h"
#include "platform/HostUi.h"

namespace vardek {
namespace {

constexpr std::uint32_t kStop = 1;
constexpr std::uint32_t kStep = 2;
constexpr std::uint32_t kGoTill = 3;
constexpr std::uint32_t kGo = 4;
constexpr std::uint32_t kGoTillPauseMs = 10;

// A step sequence or run: running from start to the run end.
class Run {
 public:
  Run() { HostState().running = 1; }
  ~Run() {
    HostStateRecord& s = HostState();
    s.stopRequested = 0;
    InvalidateAfterRun();
    s.running = 0;
    s.historyCount = 0;
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

void Step(std::uint32_t count) {
  const Run run;
  for (; count != 0 && HostState().stopRequested.load() == 0; --count) {
    if (StepOnce() != 1) break;
  }
}

void Go(std::uint32_t goTill, bool pause) {
  const Run run;
  RunLoop(goTill);
  if (pause) platform::Sleep(kGoTillPauseMs);
}

std::uint32_t ServeRunRequest(std::uint32_t code, std::uint32_t count,
                              const std::uint32_t* address) {
  switch (code) {
    case kStep: Step(count); return 0;
    case kGoTill:
      if (address != nullptr) Go(*address, true);  // no address, no run
      return 0;
    case kGo: Go(kNoGoTill, false); return 0;
    default: return 0;
  }
}

// After every request: the lost-target tail, or the registers and the host's PC.
void GoStepTail() {
  if (TargetIsLost()) {
    HandleTargetLost();
    return;
  }
  RefreshRegisters();
  if (std::uint32_t* pc = HostState().hostPCVar.load()) *pc = ImagePC();
}

// A step, go or go-till: it holds the link from before its first exchange until its tail has
// read back.
std::uint32_t ServeRun(std::uint32_t code, std::uint32_t count, const std::uint32_t* address) {
  const LinkTurn turn(TurnKind::kRun);
  if (!turn.granted()) return 0;
  const std::uint32_t result = ServeRunRequest(code, count, address);
  GoStepTail();
  return result;
}

// The stop. Beside a run, the run ends, reads back and runs its tail, and the stop returns
// once it has. Otherwise the target is idle: the request stays for the next run, and the
// caches and registers are read afresh.
std::uint32_t Stop() {
  const StopRequest stop = RequestStop();
  if (stop.runUnderWay) {
    const std::uint32_t result = CurrentLink() != nullptr ? 1 : 0;
    WaitForRunEnd(stop, PushStopToGo);
    HostState().historyCount = 0;
    return result;
  }
  const LinkTurn turn(TurnKind::kAccess);
  // A run or a download has begun since: it takes the request and reads back itself.
  if (!turn.granted()) return 1;
  InvalidateAfterRun();
  HostState().historyCount = 0;
  GoStepTail();
  return 1;
}

}  // namespace
}  // namespace vardek

extern "C" uint32_t VARDEK_CALL AG_BpInfo(uint32_t code, uint32_t* address) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost()) return 0;
    const std::optional<uint32_t> result = ServeBpInfo(code & 0xFFFF, address);
    if (!result) return kNoAttributeWord;
    HandleTargetLost();
    return *result;
  });
}

extern "C" HostBreakpoint* VARDEK_CALL AG_BreakFunc(uint32_t code, uint32_t /*value*/,
                                                    uint32_t* address, HostBreakpoint* record) {
  using namespace vardek;
  return Guarded<HostBreakpoint*>(nullptr, [&]() -> HostBreakpoint* {
    if (TargetIsLost()) return nullptr;
    const std::optional<HostBreakpoint*> result = ServeBreakFunc(code & 0xFFFF, address, record);
    if (!result) return nullptr;
    HandleTargetLost();
    return *result;
  });
}

extern "C" uint32_t VARDEK_CALL AG_GoStep(uint32_t code, uint32_t count, uint32_t* address) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost()) return 0;
    const uint32_t request = code & 0xFFFF;
    return request == kStop ? Stop() : ServeRun(request, count, address);
  });
}

extern "C" uint32_t VARDEK_CALL AG_Serial(uint32_t code, uint32_t channel, uint32_t count,
                                          const void* data) {
  using namespace vardek;
  return Guarded<uint32_t>(0, [&]() -> uint32_t {
    if (TargetIsLost() || (code & 0xFFFF) != 1) return 0;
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
