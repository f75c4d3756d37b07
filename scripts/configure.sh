#!/usr/bin/env bash
# Configures the native build the README's commands share (RelWithDebInfo, warnings as errors),
# so that the main command and the test command build it once between them.
set -euo pipefail
if [[ "${1:-}" == "--help" || $# -ne 1 ]]; then
  echo "usage: scripts/configure.sh BUILD_DIR"
  echo "  configures BUILD_DIR as scripts/run.sh and scripts/test.sh build it"
  [[ "${1:-}" == "--help" ]] && exit 0 || exit 2
fi
cd "$(dirname "$0")/.."
cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDEK_WERROR=ON >/dev/null
