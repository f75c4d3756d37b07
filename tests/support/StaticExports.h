#pragma once

#include "hoststub/DriverLibrary.h"
#include "HeadlessUi.h"
#include "platform/HostUi.h"

namespace vardek::test {

#if defined(_WIN32)
// Windows builds have no such export (the system's windows are the host's); the core linked
// into the test program takes the scripted user interface directly.
// Without one, the headless user interface, as on POSIX.
inline void VARDEK_CALL InstallScriptedUi(const HostUi* ui) {
  if (ui != nullptr)
    platform::InstallHostUi(ui);
  else
    InstallHeadlessUi();
}
#endif

// The exports of the driver core linked into the test program.
inline hoststub::DriverExports StaticExports() {
  hoststub::DriverExports e;
  e.AG_Init = &::AG_Init;
  e.AG_MemAcc = &::AG_MemAcc;
  e.AG_MemAtt = &::AG_MemAtt;
  e.AG_RegAcc = &::AG_RegAcc;
  e.AG_AllReg = &::AG_AllReg;
  e.AG_BpInfo = &::AG_BpInfo;
  e.AG_BreakFunc = &::AG_BreakFunc;
  e.AG_GoStep = &::AG_GoStep;
  e.AG_Serial = &::AG_Serial;
  e.AG_HistFunc = &::AG_HistFunc;
  e.DllUv3Cap = &::DllUv3Cap;
  e.EnumUv351 = &::EnumUv351;
#if defined(_WIN32)
  e.SetHostUi = &InstallScriptedUi;
#else
  e.SetHostUi = &::SetHostUi;
#endif
  return e;
}

}  // namespace vardek::test
