#!/usr/bin/env bash
# The deliverable exports exactly the host's twelve entry points and SetHostUi.
set -euo pipefail
expected="AG_AllReg AG_BpInfo AG_BreakFunc AG_GoStep AG_HistFunc AG_Init AG_MemAcc AG_MemAtt AG_RegAcc AG_Serial DllUv3Cap EnumUv351 SetHostUi"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$actual" != "$expected" ]]; then
  echo "exports of $1:"
  echo "  expected: $expected"
  echo "  actual:   $actual"
  exit 1
fi
