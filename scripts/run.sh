#!/usr/bin/env bash
# Fresh-machine main job: installs what is missing, builds, and runs one debug session of
# the 5 V driver as the host debugger would, in a private prefix (no hardware needed).
set -euo pipefail
if [[ "${1:-}" == "--help" ]]; then
  echo "usage: scripts/run.sh"
  echo "  builds into build/ and runs a debug session with the built Vardek_5V driver"
  exit 0
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vardek-host-demo Vardek_5V Vardek_3V3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/project"
VARDEK_PREFIX="$work/prefix" build/tools/vardek-host-demo --project "$work/project"
