// AG_Init: the set-up, query, session and download requests of the host.
#include <cstdint>

#include "host/Breakpoints.h"
#include "host/DriverState.h"
#include "host/ExportGuard.h"
#include "host/FlashDownload.h"
#include "host/LinkHandling.h"
#include "host/MemoryCache.h"
#include "host/MenuHandlers.h"
#include "host/Registers.h"
#include "host/RequestGate.h"
#include "link/CDebug.h"
#include "link/LinkEnvironment.h"
#include "settings/DriverSettings.h"

namespace vardek {
namespace {

template <typename T>
void StoreThrough(std::uintptr_t argument, T value) {
  if (auto* variable = reinterpret_cast<T*>(argument)) *variable = value;
}

std::uint32_t StartSession() {
  HostStateRecord& s = HostState();
  LinkEnvironment().targetLost = 0;
  // A run that ended with the target lost left its breakpoints counted as installed; the new
  // link has none.
  ForgetInstalledBreakpoints();
  s.capabilityBits = s.capabilityBits.load() & ~kCapAllBits;
  s.downloadActive = 0;
  CreateCachePages();
  const int result = InitTarget();
  if (result == 0) RegisterRegisterView();
  s.historyCount = 0;
  return static_cast<std::uint32_t>(result);
}

// The requests that talk to the target wait for the link's turn; no run is under way then.
std::uint32_t ServeLinkRequest(std::uint32_t code) {
  const LinkTurn turn(TurnKind::kLong);
  if (!turn.granted()) return code == 0x313 || code == 0x314 ? 1 : 0;
  switch (code) {
    case 0x313: HostState().downloadActive = 1; return EraseStep() ? 0U : 1U;
    case 0x314: return ProgramAndVerify() ? 0U : 1U;
    case 0x321:
      if (const LinkUse link = UseCurrentLink()) link->PrepareTarget();
      return 0;
    default: ResetTargetRequest(); return 0;
  }
}

std::uint32_t ServeRequest(std::uint32_t code, std::uintptr_t argument) {
  HostStateRecord& s = HostState();
  if (code >= 0x201 && code <= 0x207) return (s.capabilityBits.load() >> (code - 0x201)) & 1U;
  switch (code) {
    case 0x100: return StartSession();
    case 0x307: StoreThrough(argument, MenuTable()); return 0;
    case 0x308: StoreThrough<UpdateDialogsFunction>(argument, UpdateDialogs); return 0;
    case 0x309: s.activeDialogVar = reinterpret_cast<void**>(argument); return 0;
    case 0x30A: s.hostWindow = reinterpret_cast<void*>(argument); return 0;
    case 0x30B: return 0;  // the value belongs to the host
    case 0x30E: s.breakpointListVar = reinterpret_cast<HostBreakpoint**>(argument); return 0;
    case 0x30F: s.hostPCVar = reinterpret_cast<std::uint32_t*>(argument); return 0;
    case 0x311: s.hostMessage = static_cast<std::uint32_t>(argument); return 0;
    case 0x312: LinkEnvironment().hostCallback = reinterpret_cast<HostCallback>(argument); return 0;
    case 0x313:
    case 0x314:
    case 0x321:
    case 0x40D: return ServeLinkRequest(code);
    case 0x40C: EndSession(); return 0;
    default: return 0;
  }
}

}  // namespace
}  // namespace vardek

extern "C" uint32_t VARDEK_CALL AG_Init(uint32_t code, uintptr_t argument) {
  using namespace vardek;
  return Guarded<uint32_t>(1, [&] {
    LoadSettings();
    const uint32_t result = ServeRequest(code & 0xFFFF, argument);
    HandleTargetLost();
    return result;
  });
}
