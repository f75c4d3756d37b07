#!/usr/bin/env bash
# Runs a Windows program under wine for CTest: its output goes through a file, because the
# system processes that wine starts on the way (the desktop, services) inherit the program's
# standard output and would keep CTest's pipe open after the program has ended.
set -uo pipefail
if [[ "${1:-}" == "--help" || $# -lt 2 ]]; then
  echo "usage: scripts/wine-run.sh WINE PROGRAM.exe [ARGS...]"
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" </dev/null >"$log" 2>&1
status=$?
cat "$log"
exit $status
