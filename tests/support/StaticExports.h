#pragma once

#include "hoststub/DriverLibrary.h"

namespace vardek::test {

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
  e.SetHostUi = &::SetHostUi;
  return e;
}

}  // namespace vardek::test
